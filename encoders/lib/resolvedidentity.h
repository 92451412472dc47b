// What identifies the file a name leads to, links followed (stat(), never
// lstat()): the file itself (device and inode), its size, the time of its
// last change and that of its last change of status, which every write sets
// and no user can put back (as "touch -r" or "cp -p" put back the time of
// change). A link and the file it leads to have one identity; a link
// that leads nowhere has none. A source is deleted only when its name still
// leads to exactly the file that was encoded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace enc {

struct ResolvedIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{};

    // Of a file open on a descriptor (fstat()), which a link cannot stand for.
    static ResolvedIdentity ofOpenFile(const struct stat& st);
    // Of the file `path` leads to, through links; nothing when it leads
    // nowhere.
    static std::optional<ResolvedIdentity> followingLinks(const std::string& path);

    // The same file, whatever its state.
    bool sameFile(const ResolvedIdentity& other) const { return device == other.device && inode == other.inode; }
    // The same file, neither grown, shrunk nor written since (nor its
    // owner, permissions or links changed: that is all the status time tells).
    bool unchanged(const ResolvedIdentity& other) const;
};

// Removes the name `path`, but only when it still leads to the file
// `encoded` in the same state: not replaced (renamed over, deleted), not
// written to since (a recording still going on). Returns the reason it was
// kept (French), or an empty string once removed.
std::string removeIfUnchanged(const std::string& path, const ResolvedIdentity& encoded);

} // namespace enc
