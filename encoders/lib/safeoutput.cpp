/*
 * Fills an output under a temporary name and shares a list of such names with a signal thread.
 * create() makes and lists the file, append() and overwriteAt() fill it, and commit() sets its
 * mode, flushes, closes and renames it; without a successful commit() the destructor deletes and
 * unlists it. Each change on disk is made under the same lock as its change to the list, so the
 * signal thread finds the two in agreement. installCleanupHandlers() has to come first, since it
 * sets the mode that commit() applies.
 */
#include "safeoutput.h"

#include "oserror.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

namespace enc {
namespace {

// The temporary files in use. Whoever holds the lock may create, rename or
// remove one; the signal thread takes it for good before it ends the program.
std::mutex registryMutex;
std::set<std::string> temporaries;
mode_t fileMode = 0644;

sigset_t cleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

[[noreturn]] void takeSignals()
{
    const sigset_t set = cleanupSignals();
    int sig = 0;
    // sigwait() returns an error number when it fails, and sig is meaningful only after a 0.
    while (sigwait(&set, &sig) != 0) {
    }
    registryMutex.lock(); // never released: no file appears or moves any more
    for (const std::string& path : temporaries)
        ::unlink(path.c_str());

    // End as the signal would have ended the program.
    ::signal(sig, SIG_DFL);
    // The signal is still blocked in this thread, so raise() alone would leave it pending. Should
    // the process outlive it, the exit status follows the shell's convention: 128 + 15 = 143 for
    // SIGTERM.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// Writes every byte, at the current position (offset < 0) or at `offset`.
bool writeFully(int fd, const unsigned char* data, std::size_t size, off_t offset, std::string& error)
{
    // One call may take only part: of 100 bytes at offset 10, if 60 are written, the next round
    // writes 40 at offset 70.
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
        // A negative offset must stay as it is, since it selects write(). pwrite() leaves the
        // descriptor's position alone, so append() carries on where it was after an overwriteAt().
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// Keeps the slash so that a name can follow directly: "a/b.mp3" gives "a/", and "b.mp3" gives an
// empty string.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void installCleanupHandlers()
{
    // The mask can be read only by setting it, hence the restore; a mask of 022 gives 0666 & ~022
    // = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fileMode = 0666 & ~mask;

    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // Blocked before the thread starts, because new threads inherit the mask.
    const sigset_t set = cleanupSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(takeSignals).detach();
}

std::string unsuitableOutput(const std::string& path)
{
    struct stat st {};
    // A path that stat() cannot reach, such as a file not yet created, counts as suitable.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "c'est un dossier";
    return "ce n'est pas un fichier ordinaire (tube, périphérique…) : il n'est pas remplacé";
}

bool syncFolderOf(const std::string& path, std::string& error)
{
    const std::string dir = folderOf(path);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = systemError("échec de l'écriture du dossier sur le disque", errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

SafeOutput::SafeOutput(int fd, std::string tempPath, std::string finalPath)
    : fd_(fd), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath))
{
}

std::unique_ptr<SafeOutput> SafeOutput::create(const std::string& finalPath, std::string& error)
{
    const std::string dir = folderOf(finalPath);
    std::string pattern = dir + ".encodage-XXXXXX.part";

    std::lock_guard lock(registryMutex);
    // The 5 is the length of ".part"; mkostemps() replaces the X's in place, so pattern then holds
    // the real name.
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        error = systemError("impossible de créer un fichier dans le dossier « " + (dir.empty() ? std::string(".") : dir) + " »", errno);
        return nullptr;
    }
    temporaries.insert(pattern);
    return std::unique_ptr<SafeOutput>(new SafeOutput(fd, pattern, finalPath));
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
    std::lock_guard lock(registryMutex);
    ::unlink(tempPath_.c_str());
    temporaries.erase(tempPath_);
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
    // mkostemps() creates the file readable by its owner alone.
    if (::fchmod(fd_, fileMode) != 0) {
        error = systemError("impossible de fixer les droits du fichier", errno);
        return false;
    }
    if (::fsync(fd_) != 0) {
        error = systemError("échec de l'écriture sur le disque", errno);
        return false;
    }
    // Cleared before close(), so that discard() does not close the same number again after a
    // failure.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = systemError("échec de l'écriture sur le disque", errno);
        return false;
    }
    {
        std::lock_guard lock(registryMutex);
        // Checked again at the last moment: rename() would replace a FIFO or
        // a device node that appeared meanwhile.
        const std::string unsuitable = unsuitableOutput(finalPath_);
        if (!unsuitable.empty()) {
            error = "« " + finalPath_ + " » : " + unsuitable;
            return false;
        }
        if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
            error = systemError("impossible de mettre le fichier MP3 en place", errno);
            return false;
        }
        temporaries.erase(tempPath_);
        committed_ = true;
    }
    return true;
}

} // namespace enc
