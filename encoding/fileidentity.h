#pragma once

#include <QString>

#include <cstdint>

// A directory entry as it stands, read without following a link: what it
// is, which file it is and when that file last changed. Two readings that
// compare equal saw the same file, unchanged in between.
struct FileIdentity {
    enum class Type { Missing, Regular, Link, Other };
    Type type = Type::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // content last changed
    std::int64_t changedNs = 0;   // entry last changed (rename, permissions)

    bool operator==(const FileIdentity &) const = default;

    bool regular() const { return type == Type::Regular; }

    static FileIdentity of(const QString &path);
};
