/*
 * Keeps the reads and writes of one file's blocks in order while threads encode them in any order.
 * A block waits in awaitReadTurn(), hands the turn on with passReadTurn(), and is given to
 * deliver(), which writes every block that has become ready. One mutex guards the counters, the
 * waiting blocks and the first failure, which releases all waiting readers.
 */
#include "blocksequencer.h"

#include <algorithm>

namespace enc {

BlockSequencer::BlockSequencer(std::size_t units, Writer write, Joiner join)
    : units_(units), write_(std::move(write)), join_(std::move(join))
{
}

bool BlockSequencer::mayBegin(std::size_t k, std::size_t ahead) const
{
    std::lock_guard lock(mutex_);
    // A block held for a join would wait forever for a next one that may not
    // begin.
    const std::size_t atLeast = join_ ? 2 : 1;
    // With a joiner, ahead 0 and nothing written, blocks 0 and 1 may begin but not 2.
    return !failure_.ok() || k < written_ + std::max(ahead, atLeast);
}

bool BlockSequencer::awaitReadTurn(std::size_t k)
{
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return nextRead_ == k || !failure_.ok(); });
    return failure_.ok();
}

void BlockSequencer::passReadTurn(std::size_t k)
{
    std::lock_guard lock(mutex_);
    nextRead_ = k + 1;
    // Each waiting thread expects a different block, so waking just one could miss the right one.
    turn_.notify_all();
}

void BlockSequencer::deliver(std::size_t k, EncodedBlock block)
{
    std::lock_guard lock(mutex_);
    if (!failure_.ok())
        return;
    waiting_.emplace(k, std::move(block));
    // If 1 and 2 wait when 0 arrives, all three go out here, in order; a gap ends the loop.
    for (auto next = waiting_.find(written_); next != waiting_.end(); next = waiting_.find(written_)) {
        if (join_ && written_ + 1 < units_) {
            const auto after = waiting_.find(written_ + 1);
            if (after == waiting_.end())
                return; // held until the next block is encoded
            // A failure clears waiting_, which invalidates both iterators, so the loop is left at
            // once.
            if (Status joined = join_(next->second, after->second); !joined)
                return failLocked(joined.error());
        }
        if (Status written = write_(written_, next->second); !written)
            return failLocked(written.error());
        waiting_.erase(next);
        ++written_;
    }
}

void BlockSequencer::fail(const Error& error)
{
    std::lock_guard lock(mutex_);
    failLocked(error);
}

void BlockSequencer::failLocked(const Error& error)
{
    if (failure_.ok())
        failure_ = error;
    waiting_.clear();
    turn_.notify_all();
}

Status BlockSequencer::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

bool BlockSequencer::unitOver()
{
    std::lock_guard lock(mutex_);
    return ++over_ == units_;
}

} // namespace enc
