#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Low-level start of a child from an argument vector, no shell involved.
namespace ChildProcess {

struct Options {
    bool searchPath = false;  // look the program up in PATH when it holds no "/"
    QString workingFolder;    // empty: inherit the current folder
};

// Starts arguments[0] with the whole vector; standard input is /dev/null.
// Returns 0 and sets *pid, or returns the error number.
int start(const QStringList &arguments, const Options &options, pid_t *pid);

}  // namespace ChildProcess
