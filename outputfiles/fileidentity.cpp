/*
 * Takes a snapshot of a file's stat data and compares such snapshots. The readers differ only in
 * how they reach the file and whether they follow a link; each fills its result through of(). A
 * failed reading gives the default value, Missing, whatever the cause, so errno must be read at
 * once if the reason matters.
 */
#include "fileidentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileIdentity::ownedByUser() const
{
    // Missing leaves owner at 0, which would otherwise match when running as root.
    return type != Type::Missing && owner == ::geteuid();
}

bool FileIdentity::sameFile(const FileIdentity &other) const
{
    // Inode numbers are unique only within a device. Two Missing values share 0 and 0, yet are not
    // the same file.
    return type != Type::Missing && other.type != Type::Missing && device == other.device && inode == other.inode;
}

bool FileIdentity::sameState(const FileIdentity &other) const
{
    // Unlike sameFile, two Missing values compare equal here.
    return type == other.type && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileIdentity FileIdentity::of(const struct stat &st)
{
    FileIdentity identity;
    // Link can come only from a reading that does not follow links; folders, pipes and devices
    // become Other.
    identity.type = S_ISREG(st.st_mode) ? Type::Regular : S_ISLNK(st.st_mode) ? Type::Link : Type::Other;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    // Seconds and nanoseconds join into one number: 5 s and 20 ns give 5000000020.
    identity.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.owner = st.st_uid;
    identity.mode = st.st_mode & 07777;
    return identity;
}

FileIdentity FileIdentity::ofEntry(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {};
    return of(st);
}

FileIdentity FileIdentity::at(int folder, const std::string &name)
{
    struct stat st {};
    // Negative folders are refused because AT_FDCWD is negative and would look in the current
    // directory.
    if (folder < 0 || name.empty() || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return of(st);
}

FileIdentity FileIdentity::followingLinks(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return of(st);
}
