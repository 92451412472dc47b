#pragma once

#include <QString>

// Every text the program writes into its status line.
namespace Messages {
inline const QString Welcome = QStringLiteral("Les messages apparaîtront ici");
inline const QString NoFileOpened = QStringLiteral("Aucun fichier son n'est ouvert");
inline const QString NameChanged = QStringLiteral("Nom modifié");
inline const QString BadPath = QStringLiteral("Opération avortée. Chemin non conforme");
inline const QString EncodedIn = QStringLiteral("Encodage achevé en: ");   // followed by noms
inline const QString EncodingFailed = QStringLiteral("Encodage avorté");
inline const QString NothingToListen = QStringLiteral("L'encodage semble avoir échoué");
inline const QString ListenError = QStringLiteral("Erreur de lecture du fichier *.mp3 N°: ");  // followed by the error number
inline const QString ReadmeError = QStringLiteral("Erreur N° ");           // followed by the error number
}  // namespace Messages
