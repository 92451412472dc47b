#pragma once

#include <QByteArrayList>
#include <QString>

#include <chrono>

// The output folder, opened once: every name in it is reached through this
// descriptor, so the work stays in the folder it began in whatever happens
// to its path. lock() serialises, between windows, the read, change and
// rename of the copies list.
class FolderHandle {
public:
    // Follows a link standing for the folder: every window locks the same one.
    explicit FolderHandle(const QString &chemin);
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Takes the folder's exclusive lock, held until the handle goes. Another
    // window holds it only for a moment; a lock held longer (anyone who may
    // read a shared folder may lock it) is given up after `patience`.
    bool lock(std::chrono::milliseconds patience = std::chrono::seconds(3));

    // The names of the folder's entries, as bytes.
    QByteArrayList names() const;

private:
    int fd_ = -1;
};
