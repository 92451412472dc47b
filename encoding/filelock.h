#pragma once

#include "fileidentity.h"

#include <QByteArray>

#include <functional>

// A file of the output folder held open under flock(2), its lock released
// when the holder goes. The lock is what the window and the encoders agree
// on: the maker of a temporary file ".encodage-*.part" holds it exclusively
// from its creation until it is renamed into place or removed; a job holds
// its copy shared while it uses it; the clean-up removes only a file it
// can lock exclusively at once, and leaves any other in use.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    ~FileLock();

    // Makes a new temporary file ".encodage-<what>-XXXXXX.part" in the folder
    // open as `folder`, readable and writable by the user alone, held
    // exclusively from its creation, and removed when the holder goes
    // unless it was given another name. Invalid when it cannot be made.
    static FileLock createTemporary(int folder, const char *what);

    // Locks exclusively, without waiting, the entry `name` of `folder` when
    // it is a regular file of the user's that `accept` takes (never through
    // a link, never opening a pipe or a device). Invalid otherwise, and
    // when someone holds its lock: the file is in use.
    static FileLock tryExclusive(int folder, const QByteArray &name,
                                 const std::function<bool(const FileIdentity &)> &accept);

    bool isValid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QByteArray &name() const { return name_; }
    // The open file as it stands now.
    FileIdentity identity() const;

    // Removes the file's name, if the name still leads to this file. The
    // lock stays until the holder goes.
    bool removeName();

    enum class Placed { Done, Occupied, Failed };
    // Gives the file the name `target` without ever replacing what stands
    // there (renameat2 with RENAME_NOREPLACE, or a link then an unlink where
    // the file system refuses it): Occupied then, and the file keeps its name.
    Placed placeAs(const QByteArray &target);
    // Gives the file the name `target`, replacing the entry that stands
    // there (a link itself, never what it points to).
    bool placeOver(const QByteArray &target);

    // Turns the exclusive lock into a shared one.
    bool share();

private:
    FileLock(int fd, int folder, QByteArray name, bool temporary);
    void reset();

    int fd_ = -1;
    int folder_ = -1;  // the folder, opened anew
    QByteArray name_;
    bool temporary_ = false;  // removed with the holder
};
