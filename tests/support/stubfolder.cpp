/*
 * Builds a temporary application folder, names a log for the stub encoder through the environment,
 * and later parses that log into runs. The constructor sets the paths before calling
 * installEncoder, which builds on res. The environment belongs to the whole process, so only one
 * folder should be alive at a time.
 */
#include "stubfolder.h"

#include "filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    // Before QTemporaryDir's own removal, which cannot reach names that are
    // not UTF-8.
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(QFile::encodeName(root).toStdString(), ignored);
    unsetenv("STUB_LOG");
    clearStubSettings();
}

void StubFolder::clearStubSettings()
{
    for (const char *name : {"STUB_BYTES", "STUB_EXIT", "STUB_SLEEP_MS", "STUB_SIGNAL", "STUB_CHANNEL_FILE",
                             "STUB_EARLY", "STUB_PROGRESS", "STUB_FAIL", "STUB_KEEP", "STUB_IGNORE_TERM",
                             "STUB_WAIT_FILE", "STUB_SILENT"})
        unsetenv(name);
}

void StubFolder::installEncoder(const QString &relative) const
{
    const QString target = res + relative;
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy does not overwrite, so a program already at the target stays.
    QFile::copy(QStringLiteral(STUB_ENCODER), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StubFolder::write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    // Through its bytes: the name may hold some that are not UTF-8.
    std::ofstream file(FileNames::encode(path).toStdString(), std::ios::binary | std::ios::trunc);
    file.write(content.constData(), content.size());
}

QByteArray StubFolder::read(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so runs() gives an empty list before the log
    // exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QStringList> StubFolder::runs() const
{
    QList<QStringList> result;
    QStringList fields;
    // Fields end in a NUL; an empty field ends a run.
    for (const QByteArray &field : read(log).split('\0')) {
        // For "a\0b\0\0" the split gives "a", "b", "", "": the first empty field stores {a, b},
        // the second finds no fields and adds nothing.
        if (!field.isEmpty()) {
            fields << FileNames::decode(field);
        } else if (!fields.isEmpty()) {
            result << fields;
            fields.clear();
        }
    }
    return result;
}
