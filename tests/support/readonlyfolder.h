#pragma once

// Makes a folder refuse new files while it lives: by its permissions, or for
// root, which ignores them, by the immutable attribute where the file system
// has one. Plain C++, for every test suite.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path &folder) : folder_(folder)
    {
        if (geteuid() != 0) {
            std::error_code error;
            std::filesystem::permissions(
                folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
            permissions_ = ok_ = !error;
            return;
        }
        immutable_ = ok_ = setImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        if (immutable_)
            setImmutable(false);
        if (permissions_) {
            std::error_code error;
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    std::filesystem::path folder_;
    bool ok_ = false;
    bool immutable_ = false;
    bool permissions_ = false;
};
