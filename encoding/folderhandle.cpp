/*
 * Opens one folder and does its work through that descriptor: lock() polls for an exclusive lock
 * on it, names() lists through it, and a failed open or empty path leaves fd_ at -1, for which
 * they give false and an empty list.
 */
#include "folderhandle.h"

#include "filenames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderHandle::FolderHandle(const QString &chemin)
{
    if (!chemin.isEmpty())
        fd_ = ::open(FileNames::encode(chemin).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderHandle::~FolderHandle()
{
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool FolderHandle::lock(std::chrono::milliseconds patience)
{
    if (fd_ < 0)
        return false;
    const QDeadlineTimer deadline(patience);
    for (;;) {
        // Non-blocking, since a blocking flock() could outlast `patience`.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Checked after the attempt, so a zero patience still tries once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

QByteArrayList FolderHandle::names() const
{
    QByteArrayList names;
    // Opened anew: a duplicate would share the lock and the read position.
    const int own = fd_ >= 0 ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (own < 0)
        return names;
    DIR *dir = ::fdopendir(own);
    // On success closedir() closes `own` too; only a failure leaves it to be closed here.
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}
