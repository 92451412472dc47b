// The progress channel to the window that started the encoder: the lines of
// progressline.h on the descriptor named by ENCODEUR_PROGRESS_FD.
//
// A reader that stops reading never stops the encoding: the lines go into a
// queue that a thread of the channel's own writes out, without blocking and
// without any lock held while it writes. While the pipe is full, "progress"
// lines still waiting are replaced by the latest one; "start", "done" and
// "failed" lines wait, every one of them, for the reader to take them.
#pragma once

#include "progressline.h"
#include "uniquefd.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace enc {

class ProgressChannel {
public:
    // How long, once the run is over, the channel waits for a reader that
    // takes nothing before it leaves the lines not yet written.
    static constexpr std::chrono::seconds kPatienceAtEnd{10};

    // No channel: every event is dropped.
    ProgressChannel() = default;
    // Writes to `fd` from now on, without ever blocking, and without
    // changing the descriptor it was handed, which other processes may
    // share: a pipe or a terminal through a description of the channel's own
    // (opened again, non-blocking), a socket with non-blocking sends.
    explicit ProgressChannel(int fd);
    ~ProgressChannel(); // close()

    // The channel the environment names, or none: without the variable,
    // with a value that is no descriptor number, or when that descriptor is
    // not open now. Call before the program opens any file: a descriptor
    // that is closed now could later be the number of one of its own files.
    static int descriptorFromEnvironment();

    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    // Queues the event as one line, from any thread; never waits for the
    // reader. A write that fails (the reader went away, the descriptor is not
    // writable) ends the channel, never the encoding. The first event starts
    // the writing thread: send none before the program's signals are set up
    // (installCleanupHandlers()).
    void send(const progressline::Event& event);

    // Ends the channel once the run is over: waits while the reader takes
    // what is queued, and gives up on the rest once the reader has taken
    // nothing for kPatienceAtEnd.
    void close();

private:
    struct Line {
        std::string bytes;
        bool progress = false; // may give way to a later progress line
    };
    void writeQueued();
    bool writeOut(const std::string& bytes);

    int fd_ = -1;  // -1: no channel
    UniqueFd own_; // a description of the channel's own, when it has one, closed at the end
    bool socket_ = false;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Line> queue_; // not yet handed to the writing thread
    bool ended_ = false;     // a write failed, or the reader was given up on
    bool closing_ = false;
    std::chrono::steady_clock::time_point closedAt_{};
    std::chrono::steady_clock::time_point lastTaken_{}; // by the reader; the writing thread's alone
    std::thread writer_;
};

} // namespace enc
