#pragma once

#include <QString>
#include <QStringList>

// Files handed to the window while a job runs, waiting for it to end. A
// file is known by what it is, not by how it is spelled: the same file
// through another path or a link is one file (its device and inode); a
// path that names nothing is known by its text.
class FileQueue {
public:
    // Adds, in order, those of `files` that are neither among `busy` (the
    // running job's files) nor waiting already, nor repeated in `files`.
    // Returns how many were added.
    int add(const QStringList &files, const QStringList &busy = {});

    // Every file waiting, in order; the queue is then empty.
    QStringList takeAll();
    void clear() { waiting_.clear(); }
    int size() const { return static_cast<int>(waiting_.size()); }
    bool isEmpty() const { return waiting_.isEmpty(); }

    // What tells one file from another (see above).
    static QString keyOf(const QString &path);

private:
    QStringList waiting_;
};
