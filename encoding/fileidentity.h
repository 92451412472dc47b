#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct stat;

// A directory entry as it stands, read without following a link: what it
// is, which file it is, whose it is and when that file last changed. Two
// readings that compare equal saw the same file, unchanged in between.
struct FileIdentity {
    enum class Type { Missing, Regular, Link, Other };
    Type type = Type::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // content last changed (a user can set it back)
    std::int64_t changedNs = 0;   // inode last changed (rename, link, permissions): no user can set it
    std::uint32_t owner = 0;      // user id
    std::uint32_t mode = 0;       // permission bits

    bool operator==(const FileIdentity &) const = default;

    bool regular() const { return type == Type::Regular; }
    // Whether the entry is the user's own (the program's effective user).
    bool ownedByUser() const;
    // The same file, neither written, resized nor renamed, linked or
    // re-permitted since (device, inode, size and both times).
    bool sameState(const FileIdentity &other) const;

    static FileIdentity of(const QString &path);
    // The entry `name` of the folder open as `folder`.
    static FileIdentity at(int folder, const QByteArray &name);
    static FileIdentity of(const struct stat &st);
};
