#include "outputfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const QStringList &OutputFolder::cleanUpPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("*.wav"), QStringLiteral("*.aif"), QStringLiteral("*.aiff"), QStringLiteral("*.cor")};
    return patterns;
}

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
    for (const QString &pattern : cleanUpPatterns())
        removeMatching(chemin, pattern);
}

int OutputFolder::removeMatching(const QString &chemin, const QString &pattern)
{
    if (chemin.isEmpty())
        return 0;
    // No QDir::CaseSensitive flag: the name filter matches whatever the case.
    // System lists dangling links too; Hidden lists names beginning with ".".
    const QDir folder(chemin, pattern, QDir::Name,
                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QFileInfo &entry : folder.entryInfoList()) {
        const bool link = entry.isSymLink();
        if (!link && (!entry.isFile() || entry.isDir()))
            continue;
        // QFile::remove unlinks the entry itself; for a link, the target stays.
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
