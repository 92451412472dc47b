/*
 * Opens a folder once and works through that descriptor from then on: the lock sits on it, the
 * listing is reopened from it and the flush acts on it. When nothing was opened, lock() and sync()
 * return false and names() gives an empty list, which looks the same as an empty folder.
 */
#include "folderhandle.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <thread>

FolderHandle::FolderHandle(const std::string &path) : path_(path)
{
    if (path.empty())
        return;
    fd_.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_)
        error_ = errno;
}

bool FolderHandle::lock(std::chrono::milliseconds patience)
{
    if (!fd_)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        // Only a lock held elsewhere or an interrupted call is worth another try; any other error
        // ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Tested after the attempt, so a patience of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> FolderHandle::names() const
{
    std::vector<std::string> names;
    // Opened anew: a duplicate would share the lock and the read position.
    UniqueFd own(fd_ ? ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (!own)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(own.get()), ::closedir);
    if (!dir)
        return names;
    own.release();  // the folder's stream closes it now
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

bool FolderHandle::sync() const
{
    if (!fd_) {
        // A handle made without a path has no stored error, so EBADF stands in for it.
        errno = error_ ? error_ : EBADF;
        return false;
    }
    return ::fsync(fd_.get()) == 0;
}
