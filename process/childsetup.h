#pragma once

// Runs in a child between fork and exec, so only async-signal-safe calls:
// the dispositions a program may have changed (SIGPIPE, SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGCHLD) go back to their defaults and no signal stays
// blocked, whatever the window did with its own.
void resetSignalsInChild();
