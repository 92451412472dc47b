// The progress channel to the window that started the encoder: the lines of
// progressline.h on the descriptor named by ENCODEUR_PROGRESS_FD.
#pragma once

#include "progressline.h"

#include <mutex>

namespace enc {

class ProgressChannel {
public:
    // No channel: every event is dropped.
    ProgressChannel() = default;
    explicit ProgressChannel(int fd) : fd_(fd) {}

    // The channel the environment names, or none: without the variable,
    // with a value that is no descriptor number, or when that descriptor is
    // not open now. Call before the program opens any file: a descriptor
    // that is closed now could later be the number of one of its own files.
    static int descriptorFromEnvironment();

    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    bool active() const;

    // Writes the event as one line, whole, from any thread. A write that
    // fails (the reader went away, the descriptor is not writable) ends the
    // channel, never the encoding.
    void send(const progressline::Event& event);

private:
    mutable std::mutex mutex_;
    int fd_ = -1;
};

} // namespace enc
