/*
 * Holds a file open under flock together with its own descriptor of the folder, so that renames
 * and removals are made relative to that folder whatever becomes of its path. A holder comes from
 * createTemporary or tryExclusive, may be renamed by placeAs or placeOver, and gives everything
 * back in reset. The temporary flag decides whether the file's name goes with the holder; a
 * successful placement clears it.
 */
#include "filelock.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomLetters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text(count, Qt::Uninitialized);
    for (char &c : text)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return text;
}

// The folder opened anew: a duplicate descriptor would share the folder
// lock of the one it copies, and hold it as long as this file is held.
int reopenFolder(int folder)
{
    return folder >= 0 ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
}

bool sameFile(const FileIdentity &a, const FileIdentity &b)
{
    // Two missing entries both carry device 0 and inode 0, so the type is tested first. Size and
    // times are not compared, since writing to a file changes them without making it another file.
    return a.type != FileIdentity::Type::Missing && a.device == b.device && a.inode == b.inode;
}

}  // namespace

FileLock::FileLock(int fd, int folder, QByteArray name, bool temporary)
    : fd_(fd), folder_(folder), name_(std::move(name)), temporary_(temporary)
{
}

// The source is left with -1 and no temporary flag, so its destructor closes nothing and removes
// no name.
FileLock::FileLock(FileLock &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)), temporary_(std::exchange(other.temporary_, false))
{
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        // What this holder had goes first, its temporary file included, before the members are
        // overwritten.
        reset();
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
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
    // The name goes while the descriptor is still open: removeName needs it to check the entry,
    // and the lock still covers the removal.
    if (fd_ >= 0 && temporary_)
        removeName();
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
    if (folder_ >= 0)
        ::close(folder_);
    fd_ = folder_ = -1;
    temporary_ = false;
    name_.clear();
}

FileLock FileLock::createTemporary(int folder, const char *what)
{
    const int own = reopenFolder(folder);
    if (own < 0)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = ".encodage-" + QByteArray(what) + '-' + randomLetters(6) + ".part";
        // O_EXCL makes a name already in use fail with EEXIST, which costs one attempt; another
        // error ends the loop.
        const int fd = ::openat(own, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // A clean-up may have removed it before the lock was taken: then it
        // has no name any more, and another is made.
        struct stat st {};
        // Without LOCK_NB this waits for a clean-up that got the lock first; the link count read
        // next tells whether it removed the name.
        const bool locked = ::flock(fd, LOCK_EX) == 0;
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            if (locked)
                return FileLock(fd, own, name, true);
            ::unlinkat(own, name.constData(), 0);
        }
        ::close(fd);
    }
    ::close(own);
    return {};
}

FileLock FileLock::tryExclusive(int folder, const QByteArray &name,
                                const std::function<bool(const FileIdentity &)> &accept)
{
    // Looked at before it is opened: a pipe or a device is never opened.
    const FileIdentity entry = FileIdentity::at(folder, name);
    if (!entry.regular() || !entry.ownedByUser() || !accept(entry))
        return {};
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const int own = reopenFolder(folder);
    // The holder owns both descriptors from here, so each return below closes them; not being
    // temporary, the file keeps its name.
    FileLock held(fd, own, name, false);
    struct stat st {};
    // The name may have passed to another file between the look and the open, so the open file
    // must be the one that was accepted.
    if (own < 0 || ::fstat(fd, &st) != 0 || !sameFile(FileIdentity::of(st), entry)
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    return held;
}

FileIdentity FileLock::identity() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return {};
    return FileIdentity::of(st);
}

bool FileLock::removeName()
{
    // unlinkat works by name alone, so the entry is first compared with the open file.
    if (fd_ < 0 || folder_ < 0 || !sameFile(FileIdentity::at(folder_, name_), identity()))
        return false;
    return ::unlinkat(folder_, name_.constData(), 0) == 0;
}

FileLock::Placed FileLock::placeAs(const QByteArray &target)
{
    if (fd_ < 0 || folder_ < 0)
        return Placed::Failed;
    if (::renameat2(folder_, name_.constData(), folder_, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return Placed::Occupied;
        // These three errors mean that the flag is not supported, which the link below can make up
        // for; others are final.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return Placed::Failed;
        // A file system without RENAME_NOREPLACE: a link never replaces either.
        if (::linkat(folder_, name_.constData(), folder_, target.constData(), 0) != 0)
            return errno == EEXIST ? Placed::Occupied : Placed::Failed;
        ::unlinkat(folder_, name_.constData(), 0);
    }
    name_ = target;
    temporary_ = false;
    return Placed::Done;
}

bool FileLock::placeOver(const QByteArray &target)
{
    if (fd_ < 0 || folder_ < 0 || ::renameat(folder_, name_.constData(), folder_, target.constData()) != 0)
        return false;
    name_ = target;
    // The file now belongs under its final name, so reset must not remove it.
    temporary_ = false;
    return true;
}

bool FileLock::share()
{
    // flock converts the lock this descriptor already holds instead of adding a second one.
    return fd_ >= 0 && ::flock(fd_, LOCK_SH) == 0;
}
