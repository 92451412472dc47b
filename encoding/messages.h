#pragma once

#include "joberror.h"

#include <QString>
#include <QStringList>

#include <cerrno>

// Every text the program writes into its status line.
namespace Messages {
inline const QString Welcome = QStringLiteral("Les messages apparaîtront ici");
inline const QString NoFileOpened = QStringLiteral("Aucun fichier son n'est ouvert");
inline const QString NameChanged = QStringLiteral("Nom modifié");
inline const QString BadPath = QStringLiteral("Opération avortée. Chemin non conforme");
inline const QString EncodedIn = QStringLiteral("Encodage achevé en: ");   // followed by noms
inline const QString EncodingFailed = QStringLiteral("Encodage avorté");
inline const QString Interrupted = QStringLiteral("Encodage interrompu");
inline const QString NothingToListen = QStringLiteral("L'encodage semble avoir échoué");
inline const QString ListenError = QStringLiteral("Erreur de lecture du fichier *.mp3 N°: ");  // followed by the error number
inline const QString NoPlayer = QStringLiteral("Aucun lecteur n'a pu ouvrir ");  // followed by noms
inline const QString ReadmeError = QStringLiteral("Erreur N° ");           // followed by the error number

// A failure whose reason is known: "Encodage avorté (fichier son illisible)".
inline QString failedBecause(const QString &reason)
{
    return EncodingFailed + QStringLiteral(" (") + reason + QLatin1Char(')');
}

// Why a copy into the output folder cannot be made when another user's
// file stands at its name: "« chanson.wav » dans /tmp/Mp3 appartient à un
// autre utilisateur"; or when the folder's copies list is another user's.
inline QString foreignFile(const QString &name, const QString &folder)
{
    return QStringLiteral("« %1 » dans %2 appartient à un autre utilisateur").arg(name, folder);
}
inline QString foreignList(const QString &listName, const QString &folder)
{
    return QStringLiteral("la liste des copies « %1 » dans %2 appartient à un autre utilisateur").arg(listName, folder);
}

// Why the system refused to start a program, in words, with its number:
// "permission refusée (erreur N° 13)".
inline QString systemError(int code)
{
    QString words;
    switch (code) {
    case EACCES:
    case EPERM:
        words = QStringLiteral("permission refusée");
        break;
    case E2BIG:
        words = QStringLiteral("liste d'arguments trop longue");
        break;
    case ENOEXEC:
        words = QStringLiteral("format de programme inconnu");
        break;
    case ENOMEM:
        words = QStringLiteral("mémoire insuffisante");
        break;
    case EAGAIN:
        words = QStringLiteral("trop de processus");
        break;
    case EMFILE:
    case ENFILE:
        words = QStringLiteral("trop de fichiers ouverts");
        break;
    case ETXTBSY:
        words = QStringLiteral("programme en cours d'écriture");
        break;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        words = QStringLiteral("chemin du programme invalide");
        break;
    case EIO:
        words = QStringLiteral("erreur de lecture du programme");
        break;
    default:
        return QStringLiteral("erreur N° %1").arg(code);
    }
    return words + QStringLiteral(" (erreur N° %1)").arg(code);
}

// Why a file was not encoded, in a few words: "fichier son illisible". The
// status line shows it as "Encodage avorté (" + reason + ")"; a list of
// files not encoded names each file with its reason.
inline QString reasonOf(const JobError &error)
{
    switch (error.kind) {
    case JobError::Kind::BadPath:
        return QStringLiteral("chemin non conforme");
    case JobError::Kind::Interrupted:
        return QStringLiteral("interrompu");
    case JobError::Kind::WouldReplaceChosen:
        return QStringLiteral("le MP3 remplacerait le fichier choisi");
    case JobError::Kind::CopyOccupied:
        return QStringLiteral("« %1 » existe déjà dans %2").arg(error.name, error.folder);
    case JobError::Kind::CopyForeignFile:
        return foreignFile(error.name, error.folder);
    case JobError::Kind::CopyForeignList:
        return foreignList(error.name, error.folder);
    case JobError::Kind::CopyFailed:
        return QStringLiteral("copie impossible dans %1").arg(error.folder);
    case JobError::Kind::EncoderMissing:
        return QStringLiteral("encodeur introuvable : ") + error.name;
    case JobError::Kind::EncoderNotStarted:
        return QStringLiteral("impossible de lancer %1 : %2").arg(error.name, systemError(error.code));
    case JobError::Kind::EncoderReason:
        return error.reason;
    case JobError::Kind::EncoderSignalled:
        return QStringLiteral("encodeur arrêté par le signal %1").arg(error.code);
    case JobError::Kind::EncodingFailed:
        return QStringLiteral("échec de l'encodeur");
    case JobError::Kind::FileMissing:
        return QStringLiteral("introuvable");
    case JobError::Kind::NotAFile:
        return QStringLiteral("pas un fichier");
    case JobError::Kind::NotOffered:
        return error.name.isEmpty() ? QStringLiteral("pas un fichier son")
                                    : QStringLiteral("format non pris par %1").arg(error.name);
    case JobError::Kind::SameMp3:
        return QStringLiteral("même MP3 que %1").arg(error.name);
    }
    return EncodingFailed;
}

// One file of several not encoded: "b.wav : fichier son illisible".
inline QString notEncoded(const QString &file, const JobError &error)
{
    return file + QStringLiteral(" : ") + reasonOf(error);
}

// What the status line says of a job that failed: "Encodage avorté" first,
// except for a path refused before anything was done and a job the user
// stopped.
inline QString of(const JobError &error)
{
    switch (error.kind) {
    case JobError::Kind::BadPath:
        return BadPath;
    case JobError::Kind::Interrupted:
        return Interrupted;
    case JobError::Kind::EncodingFailed:
        return EncodingFailed;
    case JobError::Kind::FileMissing:
    case JobError::Kind::NotAFile:
    case JobError::Kind::NotOffered:
    case JobError::Kind::SameMp3:
        return failedBecause(notEncoded(error.file, error));
    default:
        return failedBecause(reasonOf(error));
    }
}

// While one file is encoded: "Encodage en cours : 42 %".
inline QString progress(int permille)
{
    return QStringLiteral("Encodage en cours : %1 %").arg(permille / 10);
}

// While a file whose path holds a blank is copied into the output folder:
// "Copie en cours : 42 %".
inline QString copying(int permille)
{
    return QStringLiteral("Copie en cours : %1 %").arg(permille / 10);
}

// While all the files of a folder are: "Encodage en cours : 3 fichiers sur
// 12, 42 %", counting the files the encoder is done with (encoded or not).
inline QString progressOfFiles(int finished, int total, int permille)
{
    const QString files = finished > 1 ? QStringLiteral("fichiers") : QStringLiteral("fichier");
    return QStringLiteral("Encodage en cours : %1 %2 sur %3, %4 %").arg(finished).arg(files).arg(total).arg(permille / 10);
}

// A text with each note after it in parentheses.
inline QString withNotes(QString text, const QStringList &notes)
{
    for (const QString &note : notes)
        text += QStringLiteral(" (") + note + QLatin1Char(')');
    return text;
}

// Success: "Encodage achevé en: " + noms, each note after it in
// parentheses.
inline QString encodedIn(const QString &noms, const QStringList &notes = {})
{
    return withNotes(EncodedIn + noms, notes);
}

// The notes of a success. Files not encoded: their names after a folder's
// patterns ("a.wav, b.wav"), or in a job of several files each with its
// reason (notEncoded(), joined by " ; ").
inline const QString FilesNotEncoded = QStringLiteral("fichiers non encodés : ");
// "Effacer Wav-Aif" could not delete the source: the encoder's reason, or
// in a job of several files each file with its reason.
inline const QString SourceKept = QStringLiteral("source non effacée : ");
inline const QString SourcesKept = QStringLiteral("sources non effacées : ");

// A job of several files where none was encoded: "Encodage avorté (b.wav :
// introuvable ; c.wav : fichier son illisible)".
inline QString noneEncoded(const QStringList &notEncoded)
{
    return failedBecause(notEncoded.join(QStringLiteral(" ; ")));
}

// Files waiting behind the running job (handed over by another launch,
// dropped, or come while the "Ouvrir" dialog was open): " (3 en attente)",
// added to what the status line says.
inline QString waiting(int files)
{
    return QStringLiteral(" (%1 en attente)").arg(files);
}
}  // namespace Messages
