#include "safeoutput.h"

#include "heldfolders.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace enc {
namespace {

// A temporary file in use: its name in its folder, and the file itself. A
// fixed table, so that a handler of a fatal signal can read it without a
// lock or an allocation: a slot is filled, then marked in use.
struct Temporary {
    std::atomic<bool> inUse{false};
    const SafeOutput* owner = nullptr;
    int folder = -1;
    char name[64] = {};
    dev_t device = 0;
    ino_t inode = 0;
};
// More than the files a run holds open at once (one a thread, and one).
constexpr std::size_t kMostTemporaries = 1024;
Temporary temporaries[kMostTemporaries];

// Whoever holds the lock may create, rename or remove a temporary file, and
// fill or free a slot; the signal thread takes it for good before it ends
// the program.
std::mutex registryMutex;
mode_t fileMode = 0644;

// Removes the temporary file's name, when it still leads to that file (never
// another one put in its place). Safe in a signal handler.
void removeName(const Temporary& t)
{
    struct stat st {};
    if (::fstatat(t.folder, t.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == t.device && st.st_ino == t.inode)
        ::unlinkat(t.folder, t.name, 0);
}

void removeEveryTemporary()
{
    for (const Temporary& t : temporaries) {
        if (t.inUse.load(std::memory_order_acquire))
            removeName(t);
    }
}

// The slot of `out`'s file, once created; the caller holds the lock.
bool registerTemporary(const SafeOutput* out, int folder, const std::string& name, const struct stat& st)
{
    if (name.size() >= sizeof Temporary::name)
        return false;
    for (Temporary& t : temporaries) {
        if (t.inUse.load(std::memory_order_relaxed))
            continue;
        t.owner = out;
        t.folder = folder;
        std::memcpy(t.name, name.c_str(), name.size() + 1);
        t.device = st.st_dev;
        t.inode = st.st_ino;
        t.inUse.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

// The slot of `out`, or null; the caller holds the lock.
Temporary* slotOf(const SafeOutput* out)
{
    for (Temporary& t : temporaries) {
        if (t.inUse.load(std::memory_order_relaxed) && t.owner == out)
            return &t;
    }
    return nullptr;
}

sigset_t cleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

// Ends the program as signal `sig` would have ended it.
[[noreturn]] void endBy(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

[[noreturn]] void takeSignals()
{
    const sigset_t set = cleanupSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    registryMutex.lock(); // never released: no file appears or moves any more
    removeEveryTemporary();
    endBy(sig);
}

// A fatal signal (an abort, a crash), or a clean-up signal where no thread
// could be started to take them: the temporary files are removed at once,
// without the lock (a file being created or renamed in that instant may be
// missed), and the program ends by that signal.
void removeAndEnd(int sig)
{
    const int saved = errno;
    removeEveryTemporary();
    errno = saved;
    endBy(sig);
}

// Writes every byte, at the current position (offset < 0) or at `offset`.
Status writeFully(int fd, const unsigned char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno(Error::Kind::WriteFailed, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return {};
}

// Whether the entry `st` of the output `path` may be replaced by the MP3.
Status suitable(const struct stat& st, const std::string& path)
{
    if (S_ISREG(st.st_mode))
        return {};
    return Error(S_ISDIR(st.st_mode) ? Error::Kind::OutputIsFolder : Error::Kind::OutputNotRegular).withText(path);
}

} // namespace

void installCleanupHandlers()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fileMode = 0666 & ~mask;

    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction fatal {};
    fatal.sa_handler = removeAndEnd;
    sigemptyset(&fatal.sa_mask);
    for (const int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(sig, &fatal, nullptr);
    const sigset_t set = cleanupSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(takeSignals).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the clean-up signals are taken as they come.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(sig, &fatal, nullptr);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

Status suitableOutput(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return suitable(st, path);
}

Status syncFolderOf(const std::string& path)
{
    const std::shared_ptr<const FolderHandle> folder = heldFolderOf(path);
    if (!folder->sync())
        return Error::fromErrno(Error::Kind::FolderUnsynced, errno);
    return {};
}

SafeOutput::SafeOutput(std::shared_ptr<const FolderHandle> folder, std::string finalPath)
    : folder_(std::move(folder)), finalPath_(std::move(finalPath)), finalName_(nameInFolder(finalPath_))
{
}

Result<std::unique_ptr<SafeOutput>> SafeOutput::create(const std::string& finalPath)
{
    std::shared_ptr<const FolderHandle> folder = heldFolderOf(finalPath);
    const auto cannot = [&](int why) {
        const std::string name = folder->path();
        return Error::fromErrno(Error::Kind::TemporaryUncreatable, why, name.empty() ? "." : name);
    };
    if (!folder->isOpen())
        return cannot(folder->error());

    std::unique_ptr<SafeOutput> out(new SafeOutput(folder, finalPath));
    // Made, locked and listed for the clean-up at once: a signal never
    // finds it made but not listed.
    std::lock_guard lock(registryMutex);
    out->file_ = FileLock::createTemporary(folder->fd(), "");
    struct stat st {};
    if (!out->file_.isValid() || ::fstat(out->file_.fd(), &st) != 0)
        return cannot(errno);
    if (!registerTemporary(out.get(), out->file_.folder(), out->file_.name(), st))
        return cannot(EMFILE);
    return out;
}

SafeOutput::~SafeOutput()
{
    // Removed while still locked, and unlisted: a clean-up never sees it
    // unlocked, the signal thread never a name that is gone.
    std::lock_guard lock(registryMutex);
    if (Temporary* t = slotOf(this))
        t->inUse.store(false, std::memory_order_release);
    file_ = FileLock();
}

std::string SafeOutput::temporaryPath() const
{
    const std::string own = "/proc/self/fd/" + std::to_string(file_.fd());
    if (::access(own.c_str(), R_OK) == 0)
        return own;
    return (folder_->path() == "." ? std::string() : folder_->path()) + file_.name();
}

Status SafeOutput::append(const unsigned char* data, std::size_t size)
{
    return writeFully(file_.fd(), data, size, -1);
}

Status SafeOutput::overwriteAt(off_t offset, const unsigned char* data, std::size_t size)
{
    return writeFully(file_.fd(), data, size, offset);
}

Status SafeOutput::commit()
{
    if (::fchmod(file_.fd(), fileMode) != 0)
        return Error::fromErrno(Error::Kind::PermissionsUnset, errno);
    if (::fsync(file_.fd()) != 0)
        return Error::fromErrno(Error::Kind::FileUnsynced, errno);
    std::lock_guard lock(registryMutex);
    // Checked again at the last moment: a rename would replace a FIFO or a
    // device node that appeared meanwhile.
    struct stat st {};
    if (::fstatat(file_.folder(), finalName_.c_str(), &st, 0) == 0) {
        if (Status placeable = suitable(st, finalPath_); !placeable)
            return placeable;
    }
    if (!file_.placeOver(finalName_))
        return Error::fromErrno(Error::Kind::NotPlaced, errno);
    if (Temporary* t = slotOf(this))
        t->inUse.store(false, std::memory_order_release);
    // The lock goes with the descriptor, once the file has its final name.
    // Every byte reached the disk above (fsync): a late error of close() has
    // nothing more to tell.
    file_ = FileLock();
    return {};
}

} // namespace enc
