#pragma once

#include "fileidentity.h"
#include "uniquefd.h"

#include <functional>
#include <string>

// A file of the output folder held open under flock(2), its lock released
// when the holder goes. The lock is what the windows and the encoders agree
// on: the maker of a temporary file ".encodage-*.part" holds it exclusively
// from its creation until it is renamed into place or removed; a job holds
// its copy shared while it uses it; the clean-up removes only a file it can
// lock exclusively at once, and leaves any other in use. A file system
// without locks leaves the files unlocked: no clean-up can lock them either,
// so none removes them.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    ~FileLock();

    // Makes a new temporary file ".encodage-<what>-XXXXXX.part" (without
    // "<what>-" when `what` is empty) in the folder open as `folder`,
    // readable and writable by the user alone, held exclusively from its
    // creation, and removed when the holder goes unless it was given another
    // name. Invalid when it cannot be made, errno telling why.
    static FileLock createTemporary(int folder, const std::string &what);

    // Locks exclusively, without waiting, the entry `name` of `folder` when
    // it is a regular file of the user's that `accept` takes (never through
    // a link, never opening a pipe or a device). Invalid otherwise, and
    // when someone holds its lock: the file is in use.
    static FileLock tryExclusive(int folder, const std::string &name,
                                 const std::function<bool(const FileIdentity &)> &accept);

    bool isValid() const { return bool(fd_); }
    int fd() const { return fd_.get(); }
    // The folder, opened anew for this file (a duplicate descriptor would
    // share the folder's own lock).
    int folder() const { return folder_.get(); }
    const std::string &name() const { return name_; }
    // The open file as it stands now.
    FileIdentity identity() const;

    // Removes the file's name, if the name still leads to this file. The
    // lock stays until the holder goes.
    bool removeName();

    enum class Placed { Done, Occupied, Failed };
    // Gives the file the name `target` without ever replacing what stands
    // there (renameat2 with RENAME_NOREPLACE, or a link then an unlink where
    // the file system refuses it): Occupied then, and the file keeps its name.
    Placed placeAs(const std::string &target);
    // Gives the file the name `target`, replacing the entry that stands
    // there (a link itself, never what it points to); false, errno telling
    // why, when it cannot.
    bool placeOver(const std::string &target);

    // Turns the exclusive lock into a shared one.
    bool share();

private:
    FileLock(UniqueFd fd, UniqueFd folder, std::string name, bool temporary);
    void reset();

    UniqueFd fd_;
    UniqueFd folder_;
    std::string name_;
    bool temporary_ = false;  // removed with the holder
};
