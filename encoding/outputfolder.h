#pragma once

#include <QString>

// The output folder "Mp3": created at start-up, in the application folder
// or, where its user cannot write, in the user's music folder; cleaned at
// shut-down of what the program left there. QtCore only.
class OutputFolder {
public:
    // Creates the folder (one level). Any failure, an existing folder
    // included, is ignored.
    static void create(const QString &chemin);

    // The output folder for a start, created: `res` + "Mp3" when it can be
    // created and written to; otherwise (an application folder installed
    // for every user) "Mp3" in `musicFolder`, created with its parents.
    static QString choose(const QString &res, const QString &musicFolder = userMusicFolder());

    // The user's music folder (the desktop's setting, else ~/Music).
    static QString userMusicFolder();

    // Removes the sound-file copies the program made there (OutputCopies)
    // and the leftover temporary files, except those in use. Nothing else:
    // no other file, link or sub-folder.
    static void cleanUp(const QString &chemin);
};
