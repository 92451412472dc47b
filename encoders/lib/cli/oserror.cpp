/*
 * Gives system error numbers a short French text. describeError() has its own words for the errors
 * in its switch and leaves the others to strerror(), whose language depends on useUserLocale()
 * having run first. systemError() puts what was being done in front of that reason.
 */
#include "oserror.h"

#include <cerrno>
#include <clocale>
#include <cstring>

namespace enc {

// A program starts in the "C" locale, where strerror() would not follow the user's language.
// setlocale() changes the whole process, so this belongs before any thread starts. If the user's
// locale is not installed, the call changes nothing and the system's texts stay as they were.
void useUserLocale()
{
    // Only what strerror() needs: LC_NUMERIC stays "C", so that no library
    // reads or writes numbers with a decimal comma.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

// Takes a saved errno value, not errno itself. Numbers that mean the same to the user share a
// text, such as EACCES and EPERM.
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
    case ELOOP:
        return "trop de liens symboliques à suivre (une boucle de liens ?)";
    case EEXIST:
        return "un fichier de ce nom existe déjà";
    case ENOTEMPTY:
        return "le dossier n'est pas vide";
    case EMLINK:
        return "trop de liens vers ce fichier ou ce dossier";
    case EXDEV:
        return "les deux noms ne sont pas sur le même système de fichiers";
    case EBUSY:
        return "fichier ou périphérique occupé";
    case ETXTBSY:
        return "fichier occupé par un programme en cours";
    case EMFILE:
        return "trop de fichiers ouverts par le programme";
    case ENFILE:
        return "trop de fichiers ouverts sur le système";
    case EIO:
        return "erreur d'entrée-sortie (support abîmé ou retiré ?)";
    case ENXIO:
    case ENODEV:
        return "périphérique absent";
    case ESTALE:
        return "fichier réseau périmé (il a changé sur le serveur)";
    case ENOMEM:
        return "mémoire insuffisante";
    // EWOULDBLOCK has the same value on Linux, so a case of its own would be a duplicate label and
    // would not compile.
    case EAGAIN:
        return "ressource momentanément indisponible";
    case EINTR:
        return "opération interrompue";
    case EOVERFLOW:
        return "valeur trop grande pour le système";
    case EINVAL:
        return "opération refusée par le système (argument invalide)";
    case ESRCH:
        return "processus introuvable";
    case ESPIPE:
        return "ce fichier ne se parcourt pas (tube ?)";
    case ENOTSUP:
        return "opération non prise en charge par ce système de fichiers";
    default:
        // The text is copied into the returned string at once, because a later strerror() call may
        // overwrite its buffer.
        return std::strerror(err);
    }
}

// For example "échec d'écriture" with ENOSPC gives "échec d'écriture : disque plein".
std::string systemError(const std::string& what, int err)
{
    return what + " : " + describeError(err);
}

} // namespace enc
