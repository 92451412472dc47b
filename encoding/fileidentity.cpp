/*
 * Turns lstat, fstatat and fstat results into one plain value that can be kept and compared with a
 * later reading. The readings by path and by folder entry both end in the overload taking a struct
 * stat, so their identities compare field by field with one taken from an open descriptor.
 */
#include "fileidentity.h"

#include "filenames.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileIdentity::ownedByUser() const
{
    return type != Type::Missing && owner == ::geteuid();
}

bool FileIdentity::sameState(const FileIdentity &other) const
{
    // Owner and mode are left out: changing either moves changedNs.
    return type == other.type && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileIdentity FileIdentity::of(const struct stat &st)
{
    FileIdentity identity;
    identity.type = S_ISREG(st.st_mode) ? Type::Regular : S_ISLNK(st.st_mode) ? Type::Link : Type::Other;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    // Seconds and nanoseconds join in one count: 2 s and 5 ns give 2000000005.
    identity.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.owner = st.st_uid;
    identity.mode = st.st_mode & 07777;
    return identity;
}

FileIdentity FileIdentity::of(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(FileNames::encode(path).constData(), &st) != 0)
        return {};
    return of(st);
}

FileIdentity FileIdentity::at(int folder, const QByteArray &name)
{
    struct stat st {};
    if (folder < 0 || name.isEmpty() || ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return of(st);
}
