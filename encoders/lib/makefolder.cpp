#include "makefolder.h"

#include "oserror.h"

#include <sys/stat.h>

#include <cerrno>

namespace enc {
namespace {

std::string quoted(const std::string& path)
{
    return "« " + path + " »";
}

// Why `path`, which exists in some form, is no folder; empty when it is one.
std::string notAFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : quoted(path) + " existe et n'est pas un dossier";
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return quoted(path) + " est un lien symbolique qui ne mène à rien";
    return systemError("dossier " + quoted(path) + " inaccessible", err);
}

} // namespace

std::string makeFolder(const std::string& path)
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
                    return systemError("impossible de créer le dossier " + quoted(part), err);
            } else if (const std::string why = notAFolder(part); !why.empty()) {
                return why;
            }
        }
        if (end == std::string::npos)
            return {};
    }
}

} // namespace enc
