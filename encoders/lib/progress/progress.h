// How far a run has got: frames of sound encoded over the frames of all its
// inputs. Told to the window through the progress channel (at most about ten
// lines a second), and shown on a terminal as one line rewritten in place:
// percentage, speed as a multiple of real time, time left, and the file (or
// "3/12") being encoded; the last state stays as a final line.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace enc {

class ProgressChannel;

// One input of the run, known before its encoding begins.
struct ProgressItem {
    std::string input;    // as the program names it
    long long frames = 0; // frames of sound; 0 when not known (an unreadable file)
    int rate = 0;         // Hz
};

class RunProgress {
public:
    // `terminal`: draw the line on standard error (only when it is a terminal).
    RunProgress(ProgressChannel& channel, bool terminal, std::vector<ProgressItem> items);

    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // What happens to an item, from any thread. `advanced` counts the frames
    // of sound read and encoded since the last call; `done` and `failed` end
    // the item, its frames not encoded counting as done for the run.
    void started(std::size_t item);
    void advanced(std::size_t item, long frames);
    void done(std::size_t item, const std::string& output);
    void failed(std::size_t item, const std::string& reason);
    // An input refused before the work began (not one of the items).
    void refused(const std::string& input, const std::string& reason);

    // After the last item: the whole run done, and the terminal's last line.
    void finish();

    // The run so far, from 0 to 1000.
    int permille() const;

private:
    using Clock = std::chrono::steady_clock;

    void ended(std::size_t item);
    int permilleLocked() const;
    void report(bool force);
    std::string terminalText(bool final) const;

    ProgressChannel& channel_;
    const bool terminal_;
    std::vector<ProgressItem> items_;
    std::vector<long long> doneFrames_;   // per item
    bool byFrames_ = true;                // false: no item has a known length, each counts as one
    long long totalWeight_ = 0;           // frames of all items (or items)
    long long doneWeight_ = 0;
    double audioSeconds_ = 0;             // of sound encoded
    std::size_t startedCount_ = 0;
    std::size_t failedCount_ = 0;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point lastLine_{};        // of the channel
    Clock::time_point lastDraw_{};        // of the terminal
    int lastPermille_ = -1;               // sent on the channel
    bool drawn_ = false;
    mutable std::mutex mutex_;
};

} // namespace enc
