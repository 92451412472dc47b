// The encodings of a run on a pool of threads, from one queue: the units of
// every input (its whole sound, or its blocks), in the order of the inputs.
// A thread takes the next unit of the earliest input that has one left, and
// opens the next input only when no unit is left, so a long file and short
// ones share the threads to the end. Each thread holds one unit at a time;
// an input's block may begin once its pipeline has read its sound
// (blockpipeline.h), which reads only a few blocks ahead of the first one
// still to be written: the memory in use stays the same whatever the
// length of the inputs.
//
// Lock order: the queue asks an input whether its next unit may begin
// (InputWork::mayBegin(), which takes no lock) while it holds its own lock;
// it opens, runs, finishes and ends inputs without it. An input wakes the
// queue (the `wake` it was opened with) without any lock of its own held.
#pragma once

#include "inputwork.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace enc {

// The threads input `item` of a run is cut into blocks for, of the run's
// `threads`, from the length of every input (`seconds`; 0 when not known):
// one, so encoded whole without the blocks' extra frames, while the inputs
// after it hold at least its length for each other thread, which then has
// work of its own meanwhile; all of them for the last inputs, and for a
// long input before short ones.
unsigned threadsForInput(const std::vector<double>& seconds, std::size_t item, unsigned threads);

class RunQueue {
public:
    // What the run does with its inputs, by number; called from any thread.
    struct Hooks {
        // Opens input `item` for its encoding, or says why it cannot; its
        // work calls `wake` whenever a unit of it may begin that could not.
        std::function<Result<std::unique_ptr<InputWork>>(std::size_t item, std::function<void()> wake)> open;
        // More frames of sound of input `item` encoded.
        std::function<void(std::size_t item, long frames)> advanced;
        // Input `item` is over: its MP3 in place, or the reason why not. Its
        // source and its temporary file are closed by then.
        std::function<void(std::size_t item, const FileOutcome& outcome)> ended;
    };

    RunQueue(std::size_t items, Hooks hooks);

    // Encodes every input on `threads` threads (the caller's among them, and
    // fewer when the system gives no more); returns once every input has
    // ended.
    void run(unsigned threads);

private:
    struct Unit {
        std::size_t item = 0;
        std::size_t k = 0;
        InputWork* work = nullptr;
    };
    bool next(Unit& unit);
    void work();
    void workOn();
    // A unit may begin that could not: the waiting threads look again.
    void wake();

    const std::size_t items_;
    const Hooks hooks_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<InputWork>> works_; // per input, while it is open
    std::vector<std::size_t> handedOut_;            // per input: its units handed out
    std::vector<std::size_t> active_;               // open inputs with units left to hand out, in order (room for all: no allocation under the lock)
    std::size_t nextItem_ = 0;                      // the next input to open
    int opening_ = 0;                               // inputs being opened
    // What a thread threw where no input could take it as its failure: the
    // run stops, and run() throws it once every thread is done.
    std::exception_ptr broken_;
};

} // namespace enc
