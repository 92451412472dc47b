#include "launcher.h"

#include "childsetup.h"
#include "filenames.h"
#include "nativecommand.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

Launcher::Launcher(QString program) : program_(std::move(program)) {}

int Launcher::start(const QString &argument, const QString &workingFolder, QObject *context, Ended ended) const
{
    if (program_.isEmpty())
        return ENOENT;
    // QProcess does not tell why a program failed to start; the system does.
    const QString path = program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (path.isEmpty())
        return ENOENT;
    if (::access(FileNames::encode(path).constData(), X_OK) != 0)
        return errno;

    // No parent: the process object lives until its child ends, then
    // deletes itself. Nothing destroys it earlier, so nothing kills the
    // child (a QProcess kills its child when destroyed).
    auto *process = new QProcess;
    NativeCommand({path, argument}, {}, workingFolder).setUp(*process, resetSignalsInChild);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(-1)) {
        // Not executable in a way access() could not see (a bad format, say).
        delete process;
        return ENOEXEC;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (context != nullptr && ended) {
        QObject::connect(process, &QProcess::finished, context,
                         [ended](int exitCode, QProcess::ExitStatus status) {
                             ended(status == QProcess::NormalExit && exitCode == 0);
                         });
    }
    return 0;
}
