#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

// A command line as the bytes execve() takes, names encoded by FileNames,
// so that a name Qt cannot spell (not UTF-8) reaches the program byte for
// byte, where QProcess would turn such a byte into "?". The bytes are made
// before the fork; in the child, between fork and exec, where only
// async-signal-safe calls are allowed, it only enters the folder and calls
// execve().
class NativeCommand {
public:
    // `arguments`: program first. `variables`: "NAME=value" entries set on
    // top of this program's environment. `folder`: where the program runs.
    NativeCommand(const QStringList &arguments, const QList<QByteArray> &variables, const QString &folder);

    // Sets `process` up to start this command: QProcess still forks, sets up
    // the channels and tells how the start went, but in the child, once
    // `beforeExec` has run there, execve() runs these bytes. When that
    // execve() fails, QProcess's own exec of the same program fails alike
    // and is reported as usual.
    void setUp(QProcess &process, std::function<void()> beforeExec) const;

private:
    struct Bytes;
    std::shared_ptr<const Bytes> bytes_;
    QStringList arguments_;
    QString folder_;
};
