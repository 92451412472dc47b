#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary application folder whose path holds a blank and a ".", with
// the stub encoder (stubencoder.cpp) installed as both encoder programs, an
// output folder and a folder of sound files. The stub's log lists every run
// it made; the stub's settings (STUB_* variables) are cleared before and
// after.
class StubFolder {
public:
    StubFolder();
    ~StubFolder();

    static void clearStubSettings();

    // Copies the stub encoder to `relative` in the application folder.
    void installEncoder(const QString &relative) const;

    // Writes a file with the given content, making its folder. The name may
    // hold bytes that are not UTF-8 (FileNames).
    static void write(const QString &path, const QByteArray &content = QByteArray(64, 'w'));

    static QByteArray read(const QString &path);

    // The runs logged by the stub, names decoded by FileNames (bytes that
    // are not UTF-8 kept): each its arguments, then "cwd=…",
    // "stdin=…", "fds=…" and "progressfd=…".
    QList<QStringList> runs() const;

    QTemporaryDir dir;
    QString root, res, chemin, src, log;
};
