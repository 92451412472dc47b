#include "makefolder.h"

#include <sys/stat.h>

#include <cerrno>

namespace enc {
namespace {

// Whether `path`, which exists in some form, is a folder.
Status isFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        return Error(Error::Kind::FolderNotFolder).withText(path);
    }
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return Error(Error::Kind::FolderDanglingLink).withText(path);
    return Error::fromErrno(Error::Kind::FolderInaccessible, err, path);
}

} // namespace

Status makeFolder(const std::string& path)
{
    // Each folder of the path in turn, from the top.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/' && !part.ends_with("/.") && part != ".") {
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                const int err = errno;
                // Another reason may hide a folder that is there (a
                // read-only file system, no right to write its parent).
                struct stat st {};
                if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return Error::fromErrno(Error::Kind::FolderUnmade, err, part);
            } else if (Status folder = isFolder(part); !folder) {
                return folder;
            }
        }
        if (end == std::string::npos)
            return {};
    }
}

} // namespace enc
