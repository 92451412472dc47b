#include "processrunner.h"

#include "childprocess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <sys/wait.h>

namespace {

RunOutcome outcomeOf(int status)
{
    if (WIFSIGNALED(status))
        return {RunOutcome::Kind::Signalled, WTERMSIG(status)};
    return {RunOutcome::Kind::Exited, WEXITSTATUS(status)};
}

// Reaps pid if it has ended; true once it is gone.
bool reaped(pid_t pid, bool block, RunOutcome &outcome)
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    // Someone else reaped it (result < 0): nothing is left to wait for.
    outcome = result == pid ? outcomeOf(status) : RunOutcome{RunOutcome::Kind::Exited, -1};
    return true;
}

}  // namespace

ProcessRunner::ProcessRunner(Waiting waiting) : waiting_(waiting) {}

RunOutcome ProcessRunner::RunAndWait(const CommandLine &commandLine) const
{
    pid_t pid = 0;
    const int error = ChildProcess::start(commandLine.arguments, {}, &pid);
    if (error != 0)
        return {RunOutcome::Kind::NotStarted, error};

    RunOutcome outcome;
    if (waiting_ == Waiting::Blocking || !QCoreApplication::instance()) {
        reaped(pid, true, outcome);
        return outcome;
    }

    // Keep the event loop turning so windows repaint and the window manager
    // gets its answers; a short poll keeps the code free of signal handlers.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(15);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reaped(pid, false, outcome))
            loop.quit();
    });
    if (reaped(pid, false, outcome))
        return outcome;
    poll.start();
    loop.exec();
    return outcome;
}
