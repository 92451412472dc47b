#include "blockpipeline.h"

#include "cli/messages.h"

#include <algorithm>

namespace enc {

BlockPipeline::BlockPipeline(std::size_t blocks, unsigned threads, Stages stages, std::function<void()> wake)
    : blocks_(blocks),
      // Two blocks a thread: one being encoded, one written or waiting; two at
      // least, as a block held for its join waits for the next one.
      ahead_(std::max<std::size_t>(2, 2 * std::size_t{threads})), stages_(std::move(stages)), wake_(std::move(wake)),
      finished_(blocks)
{
    // A slice's memory a block begun: handed back without allocating.
    spare_.reserve(ahead_);
}

BlockPipeline::~BlockPipeline()
{
    stop();
}

void BlockPipeline::start()
{
    writer_ = std::thread([this] { writeAll(); });
}

void BlockPipeline::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    encoded_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

template <class Stage>
Status BlockPipeline::guarded(Stage&& stage)
{
    try {
        return stage();
    } catch (...) {
        return errorFrom(std::current_exception());
    }
}

void BlockPipeline::fail(const Error& error)
{
    {
        std::lock_guard lock(mutex_);
        if (failure_.ok())
            failure_ = error;
        failed_ = true;
        for (auto& block : finished_)
            block.reset();
    }
    turn_.notify_all();
    encoded_.notify_all();
    // Every unit left may begin now, only to count itself.
    wake_();
}

bool BlockPipeline::mayBegin(std::size_t k) const
{
    return failed_.load() || k < written_.load() + ahead_;
}

bool BlockPipeline::run(std::size_t k, const FramesRead& framesRead)
{
    std::vector<int> pcm;
    bool turn = false;
    {
        std::unique_lock lock(mutex_);
        if (!spare_.empty()) {
            pcm = std::move(spare_.back());
            spare_.pop_back();
        }
        turn_.wait(lock, [&] { return failed_ || nextRead_ == k; });
        turn = !failed_;
    }
    if (turn) {
        // The read turn: block k alone reads, the plan is its alone.
        Block plan;
        const Status read = guarded([&] { return stages_.read(k, pcm, plan); });
        {
            std::lock_guard lock(mutex_);
            nextRead_ = k + 1;
        }
        turn_.notify_all();
        std::optional<EncodedBlock> block;
        const Status encoded = !read ? read : guarded([&]() -> Status {
            Result<EncodedBlock> made = stages_.encode(k, plan, pcm, framesRead);
            if (!made)
                return made.error();
            block = std::move(*made);
            return {};
        });
        if (!encoded)
            fail(encoded.error());
        {
            std::lock_guard lock(mutex_);
            if (!failed_)
                finished_[k] = std::move(block);
            if (spare_.size() < spare_.capacity()) {
                pcm.clear();
                spare_.push_back(std::move(pcm));
            }
        }
        encoded_.notify_all();
    }
    std::lock_guard lock(mutex_);
    return ++over_ == blocks_;
}

void BlockPipeline::writeAll()
{
    // The block held for its join with the next one.
    std::optional<EncodedBlock> held;
    for (std::size_t k = 0; k < blocks_; ++k) {
        EncodedBlock block;
        {
            std::unique_lock lock(mutex_);
            encoded_.wait(lock, [&] { return failed_ || stopping_ || finished_[k].has_value(); });
            if (failed_ || stopping_)
                return;
            block = std::move(*finished_[k]);
            finished_[k].reset();
        }
        if (!stages_.join) {
            if (!writeInOrder(block, k))
                return;
            continue;
        }
        if (held) {
            if (Status joined = guarded([&] { return stages_.join(*held, block); }); !joined)
                return fail(joined.error());
            if (!writeInOrder(*held, k - 1))
                return;
        }
        held = std::move(block);
    }
    if (held)
        writeInOrder(*held, blocks_ - 1);
}

bool BlockPipeline::writeInOrder(EncodedBlock& block, std::size_t k)
{
    if (Status written = guarded([&] { return stages_.write(k, block); }); !written) {
        fail(written.error());
        return false;
    }
    written_.store(k + 1);
    // A block more may begin.
    wake_();
    return true;
}

Status BlockPipeline::finish()
{
    // The last block may still be on its way to the disk.
    if (writer_.joinable())
        writer_.join();
    std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace enc
