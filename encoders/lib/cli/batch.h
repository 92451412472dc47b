// Encoding a list of files on every core: several files at once, and the
// blocks of one file on several threads.
#pragma once

#include "blocks/encode.h"

#include <optional>
#include <string>
#include <vector>

namespace enc {

class ProgressChannel;

struct Task {
    std::string input;
    std::string output;
};

struct BatchOptions {
    std::string program;     // name used in messages
    EncodeSettings settings;
    bool deleteSources = false;
    ProgressChannel* channel = nullptr; // the window's progress channel, if any
    bool terminalProgress = false;      // the progress line on standard error
    // Why the output folder cannot be had; every task is then refused with
    // it.
    std::optional<Error> outputFolderProblem;
};

// Encodes every task on as many threads as the process may use (or as
// ENCODEUR_THREADS says), from one queue of work for the whole run
// (runqueue.h); with more than one thread, long sounds are cut into blocks
// (parallel.h). Before anything is written, a task is refused (and its source
// kept) when its output is not a regular file, when its output is one of the
// inputs of the run, or when an earlier task already writes the same output
// (however it is spelled); the same source file named twice (through a
// link too) is encoded once. With `deleteSources`, every MP3 is decoded
// again and checked against its source before the source is removed, and
// only when its name still leads to the file encoded, unchanged. Every task
// refused or begun ends in one "done" or "failed" event on the progress
// channel, and the run's progress is told as it goes (progress.h). Returns
// true only when every task encoded.
bool runBatch(const std::vector<Task>& tasks, const BatchOptions& options);

} // namespace enc
