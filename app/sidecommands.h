#pragma once

#include "launcher.h"

#include <QString>

#include <optional>

// "Ecouter " and "Lisez-moi": hand a file to the desktop and return at once.
// Each returns the text for the status line when something went wrong, and
// nothing when the viewer was started (what it does next is not examined).
class SideCommands {
public:
    explicit SideCommands(Launcher launcher = Launcher());

    // Opens the MP3 file of the last successful encoding; `noms` is empty
    // when there is none.
    std::optional<QString> listen(const QString &noms) const;

    // Shows `res` + "lisez.moi"; `res` is the application folder with its
    // trailing "/".
    std::optional<QString> readme(const QString &res) const;

    static QString readmePath(const QString &res);

private:
    Launcher launcher_;
};
