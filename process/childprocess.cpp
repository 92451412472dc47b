/*
 * Turns an argument list into a C vector and hands it to posix_spawn() with a prepared set of file
 * actions and signal attributes. Failures come back as an error number in the return value, not
 * through errno.
 */
#include "childprocess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

namespace ChildProcess {

int start(const QStringList &arguments, const Options &options, pid_t *pid)
{
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return ENOENT;

    // Paths and arguments reach the system in the locale's 8-bit encoding.
    std::vector<QByteArray> encoded;
    // The vector of pointers below points into these byte arrays, so they must stay alive and
    // unchanged until the spawn call has returned.
    encoded.reserve(arguments.size());
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : encoded)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray folder = QFile::encodeName(options.workingFolder);
    // The child changes folder before the program is executed, so a relative program path holding
    // a "/" is looked up from the working folder, not from the parent's.
    if (!options.workingFolder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    // The child starts with no blocked signals and default dispositions,
    // whatever the front end did with its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the mask and the default set prepared above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = options.searchPath
        ? posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ)
        : posix_spawn(pid, argv[0], &actions, &attributes, argv.data(), environ);

    // Reached whether the spawn worked or not, so both objects are released on either path.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace ChildProcess
