#pragma once

#include "commandline.h"
#include "runoutcome.h"

// Starts a command line as a child process and waits, without a time limit,
// until it has ended. The child inherits the environment and the current
// folder, runs at normal priority and reads /dev/null as its standard input.
class ProcessRunner {
public:
    enum class Waiting {
        Blocking,           // the caller's thread sleeps in waitpid
        KeepEventsFlowing,  // a local Qt event loop runs meanwhile, so windows keep painting
    };

    explicit ProcessRunner(Waiting waiting = Waiting::Blocking);

    // Returns at once when the program cannot be started (empty argument
    // vector, missing or not executable program).
    RunOutcome RunAndWait(const CommandLine &commandLine) const;

private:
    Waiting waiting_;
};
