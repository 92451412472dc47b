#pragma once

// How a child process ended, as a value.
struct RunOutcome {
    enum class Kind { NotStarted, Exited, Signalled };
    Kind kind = Kind::NotStarted;
    int code = 0;  // errno when not started, exit status when exited, signal number when signalled

    bool succeeded() const { return kind == Kind::Exited && code == 0; }
};
