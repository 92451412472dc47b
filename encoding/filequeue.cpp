/*
 * Keeps a list of paths without duplicates, comparing them by a key worked out afresh on each call
 * to add, so a waiting path counts as what it leads to at that moment.
 */
#include "filequeue.h"

#include "filenames.h"

#include <QDir>
#include <QSet>

#include <sys/stat.h>

#include <utility>

QString FileQueue::keyOf(const QString &path)
{
    struct stat st {};
    // stat follows links, so a link and its target share a key.
    if (::stat(FileNames::encode(path).constData(), &st) == 0)
        return QStringLiteral("fichier %1:%2").arg(st.st_dev).arg(st.st_ino);
    return QStringLiteral("chemin ") + QDir::cleanPath(path);
}

int FileQueue::add(const QStringList &files, const QStringList &busy)
{
    QSet<QString> known;
    for (const QString &file : busy + waiting_)
        known.insert(keyOf(file));
    int added = 0;
    for (const QString &file : files) {
        const QString key = keyOf(file);
        if (known.contains(key))
            continue;
        known.insert(key);
        waiting_ << file;
        ++added;
    }
    return added;
}

QStringList FileQueue::takeAll()
{
    return std::exchange(waiting_, {});
}
