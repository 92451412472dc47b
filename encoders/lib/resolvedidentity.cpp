/*
 * Takes a snapshot of a file's identity from stat data and compares it with a later one, so that
 * removeIfUnchanged() unlinks a source only if its name still leads to the same file in the same
 * state.
 */
#include "resolvedidentity.h"

#include "oserror.h"

#include <unistd.h>

#include <cerrno>

namespace enc {

ResolvedIdentity ResolvedIdentity::ofOpenFile(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<ResolvedIdentity> ResolvedIdentity::followingLinks(const std::string& path)
{
    struct stat st {};
    // Any failure of stat() counts as leading nowhere, a directory that may not be searched
    // included.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return ofOpenFile(st);
}

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool ResolvedIdentity::unchanged(const ResolvedIdentity& other) const
{
    return sameFile(other) && size == other.size && sameTime(modified, other.modified) &&
           sameTime(statusChanged, other.statusChanged);
}

std::string removeIfUnchanged(const std::string& path, const ResolvedIdentity& encoded)
{
    const auto now = ResolvedIdentity::followingLinks(path);
    if (!now)
        return "le fichier source a disparu ou a été renommé pendant l'encodage ; rien n'est effacé";
    // Tested before unchanged(), which is false for another file too, so that a replaced source
    // gets its own reason.
    if (!now->sameFile(encoded))
        return "le fichier source a été remplacé par un autre pendant l'encodage ; il n'est pas effacé";
    if (!now->unchanged(encoded))
        return "le fichier source a changé pendant l'encodage (enregistrement en cours ?) ; il n'est pas effacé";
    if (::unlink(path.c_str()) != 0)
        return systemError("impossible d'effacer le fichier source", errno);
    return {};
}

} // namespace enc
