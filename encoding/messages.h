#pragma once

#include "joberror.h"

#include <QString>
#include <QStringList>

#include <algorithm>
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
inline const QString FolderError = QStringLiteral("Erreur d'ouverture du dossier N°: ");  // followed by the error number
inline const QString NoFolderViewer = QStringLiteral("Aucun gestionnaire de fichiers n'a pu ouvrir ");  // followed by the folder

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

// "Effacer Wav-Aif" could not delete the source of a file encoded alone:
// the encoder's reason follows.
inline const QString SourceKept = QStringLiteral("source non effacée : ");

// How many MP3 files a session of several made: "3 fichiers MP3".
inline QString mp3Files(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count > 1 ? QStringLiteral("fichiers MP3")
                                                            : QStringLiteral("fichier MP3"));
}

// The files of a session of several that were not encoded, each with its
// reason (notEncoded(), joined by " ; "): "non encodés : a.wav :
// introuvable ; b.wav : fichier son illisible".
inline QString notEncodedFiles(const QStringList &files)
{
    return (files.size() > 1 ? QStringLiteral("non encodés : ") : QStringLiteral("non encodé : "))
        + files.join(QStringLiteral(" ; "));
}

// The sources "Effacer Wav-Aif" kept in a session of several, each with
// the encoder's reason: "sources non effacées : a.wav : … ; b.wav : …".
inline QString sourcesKept(const QStringList &files)
{
    return (files.size() > 1 ? QStringLiteral("sources non effacées : ") : SourceKept)
        + files.join(QStringLiteral(" ; "));
}

// The end of a session of several files where some were encoded: where the
// MP3 files are, how many, then the files not encoded and the sources kept:
// "Encodage achevé en: /home/u/Musique/Mp3 (2 fichiers MP3 ; non encodé :
// c.wav : fichier son illisible)".
inline QString encodedSeveral(const QString &folder, int made, const QStringList &notEncoded,
                              const QStringList &kept = {})
{
    QString count = mp3Files(made);
    if (!notEncoded.isEmpty())
        count += QStringLiteral(" ; ") + notEncodedFiles(notEncoded);
    return withNotes(EncodedIn + folder, kept.isEmpty() ? QStringList{count} : QStringList{count, sourcesKept(kept)});
}

// A session of several files that the user stopped: what was made before
// the stop, and where, then the files not encoded before it: "Encodage
// interrompu (2 fichiers MP3 dans /home/u/Musique/Mp3 ; non encodé :
// c.wav : fichier son illisible)". Nothing of either: "Encodage
// interrompu" alone.
inline QString interruptedSeveral(const QString &folder, int made, const QStringList &notEncoded)
{
    QStringList parts;
    if (made > 0)
        parts << mp3Files(made) + QStringLiteral(" dans ") + folder;
    if (!notEncoded.isEmpty())
        parts << notEncodedFiles(notEncoded);
    return parts.isEmpty() ? Interrupted : withNotes(Interrupted, {parts.join(QStringLiteral(" ; "))});
}

// A job of several files where none was encoded: "Encodage avorté (b.wav :
// introuvable ; c.wav : fichier son illisible)".
inline QString noneEncoded(const QStringList &notEncoded)
{
    return failedBecause(notEncoded.join(QStringLiteral(" ; ")));
}

// While a job runs, once it can be told, how long it still needs, after
// its share: "Encodage en cours : 42 %, reste 3 min". Under a
// minute in steps of 5 s, under an hour in minutes, beyond in hours and
// minutes.
inline QString timeLeft(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 1);
    QString left;
    if (seconds < 55)
        left = QStringLiteral("%1 s").arg((seconds + 4) / 5 * 5);
    else if (seconds < 3600 - 30)
        left = QStringLiteral("%1 min").arg(std::max<qint64>((seconds + 30) / 60, 1));
    else {
        const qint64 minutes = (seconds + 30) / 60;
        left = QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral(", reste ") + left;
}

// After every message while a job runs, the key that stops it:
// "Encodage en cours : 42 % — Échap pour arrêter".
inline const QString HowToStop = QStringLiteral("Échap pour arrêter");
inline const QString HowToStopSeparator = QStringLiteral(" — ");
inline QString withHowToStop(const QString &text)
{
    return text.isEmpty() ? HowToStop : text + HowToStopSeparator + HowToStop;
}

// Files waiting behind the running job (handed over by another launch,
// dropped, or come while the "Ouvrir" dialog was open): " (3 en attente)",
// added to what the status line says.
inline QString waiting(int files)
{
    return QStringLiteral(" (%1 en attente)").arg(files);
}
}  // namespace Messages
