#include "fileidentity.h"

#include "filenames.h"

#include <QFile>

#include <sys/stat.h>

FileIdentity FileIdentity::of(const QString &path)
{
    FileIdentity identity;
    struct stat st {};
    if (path.isEmpty() || ::lstat(FileNames::encode(path).constData(), &st) != 0)
        return identity;
    identity.type = S_ISREG(st.st_mode) ? Type::Regular : S_ISLNK(st.st_mode) ? Type::Link : Type::Other;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}
