#include "launcher.h"

#include "childprocess.h"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

Launcher::Launcher(QString program) : program_(std::move(program)) {}

int Launcher::start(const QString &argument, const QString &workingFolder) const
{
    pid_t pid = 0;
    const int error = ChildProcess::start({program_, argument}, {true, workingFolder}, &pid);
    if (error != 0)
        return error;
    // Nobody waits for a viewer, yet it must not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
