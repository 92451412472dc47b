#pragma once

#include "joberror.h"

#include <QString>
#include <QStringList>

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
    case JobError::Kind::WouldReplaceChosen:
        return failedBecause(QStringLiteral("le MP3 remplacerait le fichier choisi"));
    case JobError::Kind::CopyOccupied:
        return failedBecause(QStringLiteral("« %1 » existe déjà dans %2").arg(error.name, error.folder));
    case JobError::Kind::CopyForeignFile:
        return failedBecause(foreignFile(error.name, error.folder));
    case JobError::Kind::CopyForeignList:
        return failedBecause(foreignList(error.name, error.folder));
    case JobError::Kind::CopyFailed:
        return failedBecause(QStringLiteral("copie impossible dans %1").arg(error.folder));
    case JobError::Kind::EncoderMissing:
        return failedBecause(QStringLiteral("encodeur introuvable : %1").arg(error.name));
    case JobError::Kind::EncoderNotStarted:
        return failedBecause(QStringLiteral("impossible de lancer %1, erreur N° %2").arg(error.name).arg(error.code));
    case JobError::Kind::EncoderReason:
        return failedBecause(error.reason);
    case JobError::Kind::EncoderSignalled:
        return failedBecause(QStringLiteral("encodeur arrêté par le signal %1").arg(error.code));
    case JobError::Kind::EncodingFailed:
        break;
    }
    return EncodingFailed;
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

// Success when other files of the folder could not be encoded.
inline QString encodedExcept(const QString &noms, const QStringList &notEncoded)
{
    return EncodedIn + noms + QStringLiteral(" (fichiers non encodés : ") + notEncoded.join(QStringLiteral(", "))
        + QLatin1Char(')');
}
}  // namespace Messages
