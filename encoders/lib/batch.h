// Encoding a list of files, in parallel, one thread per file.
#pragma once

#include "encode.h"

#include <string>
#include <vector>

namespace enc {

struct Task {
    std::string input;
    std::string output;
};

struct BatchOptions {
    std::string program;     // name used in messages
    EncodeSettings settings;
    bool deleteSources = false;
};

// Encodes every task on as many threads as the process may use, each file by
// one thread. A task whose output was already claimed by an earlier task is
// skipped with a message (and its source kept). With `deleteSources`, a
// source is removed once its MP3 is in place, unless the source is that MP3.
// Returns true only when every task encoded.
bool runBatch(const std::vector<Task>& tasks, const BatchOptions& options);

} // namespace enc
