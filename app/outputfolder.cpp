#include "outputfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
