#pragma once

#include "launcher.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

// "Ecouter ", "Ouvrir le dossier" and "Lisez-moi": hand a file to the
// desktop and return at once.
// A failed start is told at once; a desktop that then cannot open the file
// (its opener ends with an error: no player or viewer configured) is told
// later, from the event loop, while `context` exists.
class SideCommands {
public:
    explicit SideCommands(Launcher launcher = Launcher());

    // Opens the MP3 file of the last successful encoding; `noms` is empty
    // when there is none. Returns the text for the status line when there
    // is nothing to open or the opener could not start; `noPlayer` later
    // receives "Aucun lecteur n'a pu ouvrir " + noms.
    std::optional<QString> listen(const QString &noms, QObject *context,
                                  std::function<void(const QString &)> noPlayer) const;

    // Shows `folder` in the desktop's file manager ("Ouvrir le dossier").
    // Returns the text for the status line when the opener could not
    // start; `notShown` later receives "Aucun gestionnaire de fichiers n'a
    // pu ouvrir " + folder.
    std::optional<QString> showFolder(const QString &folder, QObject *context,
                                      std::function<void(const QString &)> notShown) const;

    // Shows `res` + "lisez.moi" (`res` is the application folder with its
    // trailing "/"). `notShown` is called, at once or later, when the
    // desktop could not show it, so that the program shows it itself.
    void readme(const QString &res, QObject *context, std::function<void()> notShown) const;

    static QString readmePath(const QString &res);

private:
    // Opens `path`: the text of a failed start (`startError` and its
    // number), or later `notOpened` + path to `failed`.
    std::optional<QString> open(const QString &path, QObject *context, const QString &startError,
                                const QString &notOpened, std::function<void(const QString &)> failed) const;

    Launcher launcher_;
};
