#pragma once

// Another process holding a flock(2) lock on a file or a folder, as another
// window or an encoder would: util-linux's flock(1) running cat, which ends
// when its input closes. Plain QtCore, for every test suite.

#include "uniquefd.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class LockHolder {
public:
    enum class Kind { Exclusive, Shared };

    // Returns once the lock is held.
    LockHolder(const QString &path, Kind kind) : path_(path)
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            return;
        process_.start(flock, {kind == Kind::Exclusive ? QStringLiteral("--exclusive") : QStringLiteral("--shared"),
                               path, QStringLiteral("cat")});
        if (!process_.waitForStarted())
            return;
        for (int i = 0; i < 3000 && !held_; ++i) {
            held_ = !lockable();
            if (!held_)
                QThread::msleep(10);
        }
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool held() const { return held_; }

    void release()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000))
            process_.kill();
        process_.waitForFinished();
        held_ = false;
    }

private:
    // Whether an exclusive lock can be taken at once right now.
    bool lockable() const
    {
        const UniqueFd fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd)
            return true;
        const bool free = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        return free;
    }

    QString path_;
    QProcess process_;
    bool held_ = false;
};
