#include "stubfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

StubFolder::StubFolder()
{
    root = dir.path();
    res = root + QStringLiteral("/App Folder.v1/");
    chemin = res + QStringLiteral("Mp3");
    src = root + QStringLiteral("/sons");
    QDir().mkpath(chemin);
    QDir().mkpath(src);
    installEncoder(QStringLiteral("Bladenc/BladeEnc"));
    installEncoder(QStringLiteral("Plugger/Plugger"));
    log = root + QStringLiteral("/stub.log");
    setenv("STUB_LOG", QFile::encodeName(log).constData(), 1);
    clearStubSettings();
}

StubFolder::~StubFolder()
{
    unsetenv("STUB_LOG");
    clearStubSettings();
}

void StubFolder::clearStubSettings()
{
    for (const char *name : {"STUB_BYTES", "STUB_EXIT", "STUB_SLEEP_MS", "STUB_SIGNAL", "STUB_CHANNEL_FILE",
                             "STUB_EARLY", "STUB_PROGRESS", "STUB_FAIL", "STUB_IGNORE_TERM", "STUB_WAIT_FILE",
                             "STUB_SILENT"})
        unsetenv(name);
}

void StubFolder::installEncoder(const QString &relative) const
{
    const QString target = res + relative;
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(QStringLiteral(STUB_ENCODER), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StubFolder::write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

QByteArray StubFolder::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QStringList> StubFolder::runs() const
{
    QList<QStringList> result;
    QStringList fields;
    // Fields end in a NUL; an empty field ends a run.
    for (const QByteArray &field : read(log).split('\0')) {
        if (!field.isEmpty()) {
            fields << QFile::decodeName(field);
        } else if (!fields.isEmpty()) {
            result << fields;
            fields.clear();
        }
    }
    return result;
}
