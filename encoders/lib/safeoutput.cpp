#include "safeoutput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace enc {
namespace {

// Temporary files in use, readable from a signal handler: a slot's path is
// written while the slot is Claimed and only read while it is Active.
enum SlotState : int { Free = 0, Claimed = 1, Active = 2 };
constexpr int kSlots = 64;
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
std::array<Slot, kSlots> slots;
mode_t fileMode = 0644;

int claimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(Active);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot < 0)
        return;
    slots[slot].state.store(Claimed);
    slots[slot].state.store(Free);
}

extern "C" void removeTemporaryFiles(int sig)
{
    for (auto& s : slots) {
        if (s.state.load() == Active)
            ::unlink(s.path);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string systemError(const char* what, int err)
{
    return std::string(what) + " : " + std::strerror(err);
}

// Writes every byte, at the current position (offset < 0) or at `offset`.
bool writeFully(int fd, const unsigned char* data, std::size_t size, off_t offset, std::string& error)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError("échec d'écriture", errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

} // namespace

void installCleanupHandlers()
{
    static_assert(std::atomic<int>::is_always_lock_free, "signal handler needs lock-free atomics");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fileMode = 0666 & ~mask;

    struct sigaction sa {};
    sa.sa_handler = removeTemporaryFiles;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

SafeOutput::SafeOutput(int fd, std::string tempPath, std::string finalPath, int slot)
    : fd_(fd), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)), slot_(slot)
{
}

std::unique_ptr<SafeOutput> SafeOutput::create(const std::string& finalPath, std::string& error)
{
    const auto slash = finalPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    std::string pattern = dir + ".encodage-XXXXXX.part";

    // Block the cleanup signals while the file is created and registered, so
    // that no temporary file can be left behind unregistered.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const int fd = ::mkstemps(pattern.data(), 5);
    const int err = errno;
    const int slot = fd >= 0 ? claimSlot(pattern) : -1;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);

    if (fd < 0) {
        error = systemError(("impossible de créer un fichier dans le dossier « " + (dir.empty() ? std::string(".") : dir) + " »").c_str(), err);
        return nullptr;
    }
    return std::unique_ptr<SafeOutput>(new SafeOutput(fd, pattern, finalPath, slot));
}

SafeOutput::~SafeOutput()
{
    if (!committed_)
        discard();
}

void SafeOutput::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(tempPath_.c_str());
    releaseSlot(slot_);
    slot_ = -1;
}

bool SafeOutput::append(const unsigned char* data, std::size_t size, std::string& error)
{
    return writeFully(fd_, data, size, -1, error);
}

bool SafeOutput::overwriteAt(off_t offset, const unsigned char* data, std::size_t size, std::string& error)
{
    return writeFully(fd_, data, size, offset, error);
}

bool SafeOutput::commit(std::string& error)
{
    if (::fchmod(fd_, fileMode) != 0) {
        error = systemError("impossible de fixer les droits du fichier", errno);
        return false;
    }
    if (::fsync(fd_) != 0) {
        error = systemError("échec de l'écriture sur le disque", errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = systemError("échec de l'écriture sur le disque", errno);
        return false;
    }
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        error = systemError("impossible de mettre le fichier MP3 en place", errno);
        return false;
    }
    committed_ = true;
    releaseSlot(slot_);
    slot_ = -1;
    return true;
}

} // namespace enc
