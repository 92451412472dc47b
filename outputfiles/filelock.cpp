#include "filelock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

// `count` letters or digits drawn at random (from the kernel; a counter
// mixed with the process where it has none: O_EXCL still checks the name).
std::string randomLetters(std::size_t count)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text(count, '\0');
    if (::getrandom(text.data(), count, 0) != static_cast<ssize_t>(count)) {
        static std::atomic<unsigned> counter{0};
        const unsigned long seed = static_cast<unsigned long>(::getpid()) * 7919u + ++counter;
        for (std::size_t i = 0; i < count; ++i)
            text[i] = static_cast<char>(seed >> (i * 5));
    }
    for (char &c : text)
        c = kLetters[static_cast<unsigned char>(c) % (sizeof kLetters - 1)];
    return text;
}

// The folder opened anew: a duplicate descriptor would share the folder
// lock of the one it copies, and hold it as long as this file is held.
UniqueFd reopenFolder(int folder)
{
    return UniqueFd(folder >= 0 ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
}

}  // namespace

FileLock::FileLock(UniqueFd fd, UniqueFd folder, std::string name, bool temporary)
    : fd_(std::move(fd)), folder_(std::move(folder)), name_(std::move(name)), temporary_(temporary)
{
}

FileLock::FileLock(FileLock &&other) noexcept
    : fd_(std::move(other.fd_)), folder_(std::move(other.folder_)), name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, false))
{
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = std::move(other.fd_);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        temporary_ = std::exchange(other.temporary_, false);
    }
    return *this;
}

FileLock::~FileLock()
{
    reset();
}

void FileLock::reset()
{
    if (fd_ && temporary_)
        removeName();
    fd_.reset();  // releases the lock
    folder_.reset();
    temporary_ = false;
    name_.clear();
}

FileLock FileLock::createTemporary(int folder, const std::string &what)
{
    UniqueFd own = reopenFolder(folder);
    if (!own)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ".encodage-" + (what.empty() ? std::string() : what + '-') + randomLetters(6) + ".part";
        UniqueFd fd(::openat(own.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            return {};
        // Locked as long as it is in use; where the file system has no locks
        // it stays unlocked, and no clean-up can lock it either.
        while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // A clean-up may have taken it in the instant before the lock, and
        // removed it: then it has no name any more, and another is made.
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_nlink > 0)
            return FileLock(std::move(fd), std::move(own), name, true);
    }
    errno = EEXIST;
    return {};
}

FileLock FileLock::tryExclusive(int folder, const std::string &name,
                                const std::function<bool(const FileIdentity &)> &accept)
{
    // Looked at before it is opened: a pipe or a device is never opened.
    const FileIdentity entry = FileIdentity::at(folder, name);
    if (!entry.regular() || !entry.ownedByUser() || !accept(entry))
        return {};
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return {};
    UniqueFd own = reopenFolder(folder);
    struct stat st {};
    if (!own || ::fstat(fd.get(), &st) != 0 || !FileIdentity::of(st).sameFile(entry)
        || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return FileLock(std::move(fd), std::move(own), name, false);
}

FileIdentity FileLock::identity() const
{
    struct stat st {};
    if (!fd_ || ::fstat(fd_.get(), &st) != 0)
        return {};
    return FileIdentity::of(st);
}

bool FileLock::removeName()
{
    if (!fd_ || !folder_ || !FileIdentity::at(folder_.get(), name_).sameFile(identity()))
        return false;
    return ::unlinkat(folder_.get(), name_.c_str(), 0) == 0;
}

FileLock::Placed FileLock::placeAs(const std::string &target)
{
    if (!fd_ || !folder_)
        return Placed::Failed;
    if (::renameat2(folder_.get(), name_.c_str(), folder_.get(), target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return Placed::Occupied;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return Placed::Failed;
        // A file system without RENAME_NOREPLACE: a link never replaces either.
        if (::linkat(folder_.get(), name_.c_str(), folder_.get(), target.c_str(), 0) != 0)
            return errno == EEXIST ? Placed::Occupied : Placed::Failed;
        ::unlinkat(folder_.get(), name_.c_str(), 0);
    }
    name_ = target;
    temporary_ = false;
    return Placed::Done;
}

bool FileLock::placeOver(const std::string &target)
{
    if (!fd_ || !folder_) {
        errno = EBADF;
        return false;
    }
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target.c_str()) != 0)
        return false;
    name_ = target;
    temporary_ = false;
    return true;
}

bool FileLock::share()
{
    return fd_ && ::flock(fd_.get(), LOCK_SH) == 0;
}
