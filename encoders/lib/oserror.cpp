/*
 * Turns an errno value into a French text for messages, with systemError() putting the caller's
 * subject in front of what describeError() returns.
 */
#include "oserror.h"

#include <cerrno>
#include <cstring>

namespace enc {

std::string describeError(int err)
{
    switch (err) {
    case ENOSPC:
        return "disque plein";
    case EDQUOT:
        return "quota de disque dépassé";
    case EFBIG:
        return "fichier trop grand (limite de taille des fichiers atteinte)";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EROFS:
        return "système de fichiers en lecture seule";
    case ENOENT:
        return "fichier ou dossier introuvable";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    case EISDIR:
        return "c'est un dossier";
    case ENAMETOOLONG:
        return "nom trop long";
    case EIO:
        return "erreur d'entrée-sortie";
    case ENOMEM:
        return "mémoire insuffisante";
    // Other numbers get the C library's text, whose language follows the locale.
    default:
        return std::strerror(err);
    }
}

std::string systemError(const std::string& what, int err)
{
    // With "a.mp3" and ENOSPC this gives "a.mp3 : disque plein".
    return what + " : " + describeError(err);
}

} // namespace enc
