/*
 * Picks, creates and clears the folder that receives the MP3 files. A start tries the
 * application's own folder first and keeps it only if isOwn() accepts what really stands there;
 * otherwise the music folder serves.
 */
#include "outputfolder.h"

#include "filenames.h"
#include "outputcopies.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

void OutputFolder::create(const QString &chemin)
{
    QDir().mkdir(chemin);
}

QString OutputFolder::choose(const QString &res, const QString &musicFolder)
{
    const QString own = res + QStringLiteral("Mp3");
    create(own);
    // create() reports nothing, so this test is what reveals a failed mkdir, or a link or another
    // user's folder at that name.
    if (isOwn(own))
        return own;
    const QString users = QDir(musicFolder).filePath(QStringLiteral("Mp3"));
    QDir().mkpath(users);
    return users;
}

bool OutputFolder::isOwn(const QString &folder)
{
    const QByteArray path = FileNames::encode(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Mode 0775 is refused here, 01775 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return false;
    // access(2) sees permissions, read-only mounts and immutable folders,
    // which stop root as well.
    return ::access(path.constData(), W_OK | X_OK) == 0;
}

QString OutputFolder::userMusicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() : music;
}

void OutputFolder::cleanUp(const QString &chemin)
{
    OutputCopies(chemin).cleanUp();
}
