// The turns of the units of one file's encoding (encode.h): its whole
// sound, or its blocks (parallel.h), encoded on any thread of the run.
//
// Blocks read their sound in turn, from the first to the last: one reader
// per file hands each its slice, and a block's start is known only once the
// block before it has read its own (placeJoin()). They are then encoded at
// once, in any order, and written in order: a block encoded before an
// earlier one waits in memory until that one is written. With a joiner,
// every block but the last is also held until the next one is encoded: the
// two are joined (joinEncodedBlocks(), parallel.h), which may change both,
// and only then is the first written. The first failure of a unit is the
// file's; the units after it only count themselves.
//
// Lock order: one lock guards a sequencer's state. The run queue
// (runqueue.h) calls mayBegin() while it holds its own lock, so its lock
// comes first and a sequencer's second, never the other way round: a
// sequencer calls nothing of the run queue, and under its lock it calls only
// the joiner and the writer, which must take no lock of the run's (one joins
// two blocks in memory, the other appends to the file's temporary MP3). A
// thread waiting for its read turn holds no other lock.
#pragma once

#include "encode.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace enc {

// A block's MP3 frames, encoded, waiting for their turn to be written.
struct EncodedBlock {
    std::vector<unsigned char> bytes;
    long frames = 0;
    int padding = 0; // of the last block: the stream's
};

class BlockSequencer {
public:
    // Writes block `k`, called in the order of the blocks, one at a time.
    using Writer = std::function<Status(std::size_t k, const EncodedBlock& block)>;
    // Joins `before`, a block held back, to `after`, the next one, before
    // `before` is written: it may change both.
    using Joiner = std::function<Status(EncodedBlock& before, EncodedBlock& after)>;

    // The turns of `units` units (1: the whole sound, which neither reads in
    // turn nor is written through the sequencer); without `join`, a block is
    // written as soon as those before it are.
    BlockSequencer(std::size_t units, Writer write, Joiner join = {});

    BlockSequencer(const BlockSequencer&) = delete;
    BlockSequencer& operator=(const BlockSequencer&) = delete;

    std::size_t units() const { return units_; }

    // Whether unit `k` may begin without more than `ahead` encoded blocks
    // held in memory, waiting for an earlier one to be written; always once
    // a failure is known (the unit then only counts itself). With a joiner,
    // the block after the first one not written may always begin, since
    // that one waits for it.
    bool mayBegin(std::size_t k, std::size_t ahead) const;

    // Waits until it is block `k`'s turn to read: every block before it has
    // read its sound. False when a failure is known instead: nothing more
    // is to be read.
    bool awaitReadTurn(std::size_t k);
    // Block `k` has read its sound (or failed to): the next block's turn.
    void passReadTurn(std::size_t k);

    // Block `k`, encoded: written at once when every block before it is
    // (with a joiner, and but for the last block, once the next one is
    // delivered too, and joined to it), with those after it that wait;
    // otherwise kept until then. Dropped once a failure is known. A join or
    // a write that fails is the file's failure.
    void deliver(std::size_t k, EncodedBlock block);

    // A unit failed: the first failure is kept, the blocks waiting are
    // dropped, and every block waiting for its read turn gives up.
    void fail(const Error& error);
    // The first failure, if any.
    Status failure() const;

    // Unit is over (done, failed or given up); true for the call that ends
    // the last one.
    bool unitOver();

private:
    void failLocked(const Error& error);

    const std::size_t units_;
    const Writer write_;
    const Joiner join_;

    mutable std::mutex mutex_;
    std::condition_variable turn_;                // to read
    std::size_t nextRead_ = 0;                    // the block whose turn it is to read
    std::size_t written_ = 0;                     // blocks written
    std::size_t over_ = 0;                        // units over
    std::map<std::size_t, EncodedBlock> waiting_; // encoded, not yet written
    Status failure_;
};

} // namespace enc
