#pragma once

#include <QString>
#include <QStringList>

// The output folder "Mp3": created at start-up, in the application folder
// or, where its user cannot write, in the user's music folder; cleaned of
// the sound-file copies at shut-down. QtCore only.
class OutputFolder {
public:
    // The four kinds of file that shut-down removes, in the order it removes them.
    static const QStringList &cleanUpPatterns();

    // Creates the folder (one level). Any failure, an existing folder
    // included, is ignored.
    static void create(const QString &chemin);

    // The output folder for a start, created: `res` + "Mp3" when it can be
    // created and written to; otherwise (an application folder installed
    // for every user) "Mp3" in `musicFolder`, created with its parents.
    static QString choose(const QString &res, const QString &musicFolder = userMusicFolder());

    // The user's music folder (the desktop's setting, else ~/Music).
    static QString userMusicFolder();

    // Runs the four deletions, each on its own: a file that cannot be
    // removed is passed over and the rest still go.
    static void cleanUp(const QString &chemin);

    // One deletion: removes the entries lying directly in `chemin` whose
    // name matches `pattern` whatever the case, when they are regular files
    // or symbolic links (a link goes, never what it points to). Folders and
    // other kinds of entry stay. Returns how many entries were removed.
    static int removeMatching(const QString &chemin, const QString &pattern);
};
