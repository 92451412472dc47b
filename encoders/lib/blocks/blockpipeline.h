// One file's blocks on their way from the source to the MP3, in the shape
// of pigz's parallel compression: one reader, the run's workers, one writer.
//
//   the reader   reads the blocks' sound in order, each block's slice once
//                the join before it is placed (the join at a block's end is
//                placed from its own sound: placeJoin(), parallel.h). It is
//                a turn that passes from block to block in their order: the
//                worker that is to encode block k reads its slice when the
//                turn comes to it, and only the holder of the turn touches
//                the source and the plan of the blocks;
//   the workers  (the run queue's threads) encode the slices at once, in any
//                order, each block with an encoder of its own;
//   the writer   (a thread of the file's own) takes the encoded blocks in
//                order, joins each to the next, writes it and reads it back.
//
// The reader is a turn rather than a thread: reading a slice is a few
// milliseconds beside the second that encoding it takes, and done by the
// thread about to encode it, it keeps that slice in the cache where the
// encoder will look for it.
//
// Only the hand-overs take the pipeline's lock (the read turn, a block
// encoded, a block written); reading, encoding, joining, writing and
// decoding happen outside it, so a slow disk or a stalled decoder never
// keeps a worker from the work there is. mayBegin() takes no lock at all:
// the run queue asks it under its own. The memory stays the same whatever
// the length of the sound: a block may begin only a few ahead of the first
// one not yet written.
//
// The first failure of a stage is the file's: the writer stops, the blocks
// waiting are dropped, the blocks waiting for the read turn give up, and
// the units not yet begun may begin, only to count themselves. What a stage
// throws (out of memory) is its failure.
#pragma once

#include "cli/error.h"
#include "parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace enc {

class BlockPipeline {
public:
    // What the three stages do with the blocks; each is called without the
    // pipeline's lock.
    struct Stages {
        // The reader: block `k`'s sound into `pcm` (memory used again from
        // one slice to the next), and its plan as the joins left it into
        // `plan`. Called in order, one block at a time (the read turn).
        std::function<Status(std::size_t k, std::vector<int>& pcm, Block& plan)> read;
        // A worker: block `k` encoded from its plan and sound.
        std::function<Result<EncodedBlock>(std::size_t k, const Block& plan, const std::vector<int>& pcm,
                                           const FramesRead& framesRead)>
            encode;
        // The writer: `before`, a block held back, joined to `after`, the next
        // one, before `before` is written; it may change both. Without it,
        // each block is written as soon as those before it are.
        std::function<Status(EncodedBlock& before, EncodedBlock& after)> join;
        // The writer: block `k`, in order.
        std::function<Status(std::size_t k, const EncodedBlock& block)> write;
    };

    // The pipeline of `blocks` blocks for a run of `threads` threads.
    // `wake` tells the run queue that a unit may begin that could not (a
    // block written, a failure); it is called without the pipeline's lock.
    BlockPipeline(std::size_t blocks, unsigned threads, Stages stages, std::function<void()> wake);
    // Stops the writer, if finish() did not.
    ~BlockPipeline();

    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // Starts the writer. Throws std::system_error when the system gives no
    // thread.
    void start();

    std::size_t units() const { return blocks_; }
    // Whether block `k`, the next one the run queue hands out, may begin
    // without more than a few blocks held ahead of the first one not yet
    // written (or a failure is known). Takes no lock.
    bool mayBegin(std::size_t k) const;
    // Reads block `k`'s slice when the read turn comes to it, and encodes it,
    // on the calling thread (once a failure is known, only counts it).
    // Returns true for the call that ends the last unit; only then may
    // finish() be called.
    bool run(std::size_t k, const FramesRead& framesRead);
    // Once every unit is over: waits until the writer has written the last
    // block, and returns the first failure.
    Status finish();

    // A failure from outside the stages: the file's, if it is the first.
    void fail(const Error& error);

private:
    void writeAll();
    bool writeInOrder(EncodedBlock& block, std::size_t k);
    // Runs `stage`, turning what it throws into its failure.
    template <class Stage>
    Status guarded(Stage&& stage);
    void stop();

    const std::size_t blocks_;
    const std::size_t ahead_; // blocks begun beyond the first not yet written, at most
    const Stages stages_;
    const std::function<void()> wake_;

    std::atomic<std::size_t> written_{0}; // blocks written
    std::atomic<bool> failed_{false};

    mutable std::mutex mutex_;
    std::condition_variable turn_;    // for the reader's turn
    std::condition_variable encoded_; // for the writer: a block encoded
    std::size_t nextRead_ = 0;        // the block whose turn it is to read
    std::vector<std::optional<EncodedBlock>> finished_; // encoded, not yet taken by the writer
    std::vector<std::vector<int>> spare_;               // slices' memory, for the next ones
    std::size_t over_ = 0;                              // units over
    bool stopping_ = false;
    Status failure_;

    std::thread writer_;
};

} // namespace enc
