#pragma once

#include <cstdint>
#include <string>

struct stat;

// What a name stands for and in what state: what it is, which file it is,
// whose it is and when that file last changed. Two readings that compare
// equal saw the same file, unchanged in between. The time of the last change
// of status moves with every write, rename, link or change of permissions,
// and no user can set it back (as "touch -r" or "cp -p" set back the time
// of the last write).
struct FileIdentity {
    enum class Type { Missing, Regular, Link, Other };
    Type type = Type::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // content last changed (a user can set it back)
    std::int64_t changedNs = 0;   // status last changed: no user can set it back
    std::uint32_t owner = 0;      // user id
    std::uint32_t mode = 0;       // permission bits

    bool operator==(const FileIdentity &) const = default;

    bool regular() const { return type == Type::Regular; }
    // Whether the entry is the user's own (the program's effective user).
    bool ownedByUser() const;
    // The same file, whatever its state.
    bool sameFile(const FileIdentity &other) const;
    // The same file, neither written, resized nor renamed, linked or
    // re-permitted since (device, inode, size and both times).
    bool sameState(const FileIdentity &other) const;

    static FileIdentity of(const struct stat &st);
    // The entry `path` names, read without following a link.
    static FileIdentity ofEntry(const std::string &path);
    // The entry `name` of the folder open as `folder`, a link itself.
    static FileIdentity at(int folder, const std::string &name);
    // The file `path` leads to, through links; Missing when it leads nowhere.
    static FileIdentity followingLinks(const std::string &path);
};
