#pragma once

// The program itself, started as the desktop starts it, in a stub
// application folder (StubFolder). Header only: the window's tests use it.

#include "nativecommand.h"
#include "stubfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <sys/stat.h>

// Copies the program at `programPath` into the stub's application folder
// (once) and starts it there from `from`, offscreen, with a home, settings
// and a runtime folder ("run", the user's alone) of the test's own and no
// session bus. `arguments` reach it as their bytes (FileNames), names that
// are not UTF-8 included.
inline std::unique_ptr<QProcess> startStubProgram(const StubFolder &folder, const QString &programPath,
                                                  const QStringList &arguments, const QString &from)
{
    const QString program = folder.res + QStringLiteral("encodeur-mp3");
    if (!QFileInfo::exists(program)) {
        QFile::copy(programPath, program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString run = folder.root + QStringLiteral("/run");
    QDir().mkpath(run);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    auto started = std::make_unique<QProcess>();
    started->setProcessChannelMode(QProcess::ForwardedChannels);
    NativeCommand(QStringList{program} + arguments,
                  {"QT_QPA_PLATFORM=offscreen", "HOME=" + QFile::encodeName(folder.root),
                   "XDG_CONFIG_HOME=" + QFile::encodeName(folder.root + QStringLiteral("/config")),
                   "XDG_RUNTIME_DIR=" + QFile::encodeName(run), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
                  from)
        .setUp(*started, {});
    started->start();
    return started;
}
