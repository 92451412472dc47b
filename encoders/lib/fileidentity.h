// What identifies a file and its state: the file itself (device and inode),
// its size and the time of its last change. A source is deleted only when
// its name still leads to exactly the file that was encoded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace enc {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileIdentity of(const struct stat& st);
    // The file `path` leads to (through links), or nothing when it leads
    // nowhere.
    static std::optional<FileIdentity> ofPath(const std::string& path);

    // The same file, whatever its state.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    // The same file, neither grown, shrunk nor written since.
    bool unchanged(const FileIdentity& other) const;
};

// Removes the name `path`, but only when it still leads to the file
// `encoded` in the same state: not replaced (renamed over, deleted), not
// written to since (a recording still going on). Returns the reason it was
// kept (French), or an empty string once removed.
std::string removeIfUnchanged(const std::string& path, const FileIdentity& encoded);

} // namespace enc
