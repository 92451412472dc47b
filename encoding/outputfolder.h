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

    // The output folder for a start, created: `res` + "Mp3" when it is the
    // user's own (isOwn); otherwise (an application folder installed for
    // every user, or shared with others) "Mp3" in `musicFolder`, created
    // with its parents.
    static QString choose(const QString &res, const QString &musicFolder = userMusicFolder());

    // Whether a folder may take the user's MP3 files and copies: a real
    // folder, not a link, the user's own, which the user can write and no
    // one else can unless it is sticky (others may then add files, never
    // replace or remove the user's).
    static bool isOwn(const QString &folder);

    // The user's music folder (the desktop's setting, else ~/Music).
    static QString userMusicFolder();

    // Removes the sound-file copies the program made there (OutputCopies)
    // and the leftover temporary files, except those in use. Nothing else:
    // no other file, link or sub-folder.
    static void cleanUp(const QString &chemin);
};
