#include "outputfolder.h"

#include "outputcopies.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

void OutputFolder::create(const QString &chemin)
{
    QDir().mkdir(chemin);
}

QString OutputFolder::choose(const QString &res, const QString &musicFolder)
{
    const QString own = res + QStringLiteral("Mp3");
    create(own);
    // access(2) underneath: sees permissions, read-only mounts and
    // immutable folders, which stop root as well.
    const QFileInfo info(own);
    if (info.isDir() && info.isWritable() && info.isExecutable())
        return own;
    const QString users = QDir(musicFolder).filePath(QStringLiteral("Mp3"));
    QDir().mkpath(users);
    return users;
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
