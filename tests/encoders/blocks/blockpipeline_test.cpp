// A file's block pipeline and the run queue, in process, on blocks of a few
// bytes: blocks read in turn and encoded in any order are joined and written
// in order by the writer; blocks begin only a few ahead of the first one not
// written; the first failure of a stage (or what it throws) is the file's;
// and a writer held up by a slow disk keeps no worker from the work there is;
// whole inputs to idle threads while there are enough, blocks for the last.
#include "blocks/blockpipeline.h"
#include "blocks/runqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace enctest {
namespace {

using namespace std::chrono_literals;

enc::EncodedBlock blockOf(std::size_t k)
{
    enc::EncodedBlock block;
    block.bytes.assign(3, static_cast<unsigned char>(k));
    block.frames = static_cast<long>(k) + 1;
    return block;
}

// A gate a stage waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool reached(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

// The stages of a pipeline of small blocks: the sound of block k is its
// number, its encoding blockOf(k); what is read, joined and written is
// noted. The stage named in `failAt` fails (or throws) at block `failBlock`;
// the writer waits at `writeGate` before block 0, and block k's encoder at
// `encodeGates[k]`, when asked.
struct Trace {
    std::mutex mutex;
    std::vector<std::size_t> read;
    std::vector<std::pair<int, int>> joins;          // by the blocks' numbers (their first and last bytes)
    std::vector<std::vector<unsigned char>> written; // as the joins left them
    std::string failAt;
    std::size_t failBlock = 0;
    Gate* writeGate = nullptr;
    std::vector<Gate>* encodeGates = nullptr;
    int encoded = 0;

    enc::BlockPipeline::Stages stages()
    {
        enc::BlockPipeline::Stages s;
        s.read = [this](std::size_t k, std::vector<int>& pcm, enc::Block& plan) -> enc::Status {
            if (failAt == "read" && k == failBlock)
                return enc::Error(enc::Error::Kind::SoundUnreadable);
            {
                std::lock_guard lock(mutex);
                read.push_back(k);
            }
            pcm.assign(1, static_cast<int>(k));
            plan.first = static_cast<long>(k);
            return {};
        };
        s.encode = [this](std::size_t k, const enc::Block& plan, const std::vector<int>& pcm,
                          const enc::FramesRead&) -> enc::Result<enc::EncodedBlock> {
            EXPECT_EQ(plan.first, static_cast<long>(k));
            EXPECT_EQ(pcm, std::vector<int>{static_cast<int>(k)});
            if (failAt == "encode" && k == failBlock)
                return enc::Error(enc::Error::Kind::EncoderFailed);
            if (failAt == "throw" && k == failBlock)
                throw std::bad_alloc();
            if (encodeGates)
                (*encodeGates)[k].pass();
            std::lock_guard lock(mutex);
            ++encoded;
            return blockOf(k);
        };
        // Moves the first byte of the next block to the end of the one
        // before, and one frame with it.
        s.join = [this](enc::EncodedBlock& before, enc::EncodedBlock& after) -> enc::Status {
            std::lock_guard lock(mutex);
            joins.emplace_back(before.bytes.front(), after.bytes.back());
            if (failAt == "join" && static_cast<std::size_t>(before.bytes.front()) == failBlock)
                return enc::Error(enc::Error::Kind::JoinFailed);
            before.bytes.push_back(after.bytes.front());
            after.bytes.erase(after.bytes.begin());
            ++before.frames;
            --after.frames;
            return {};
        };
        s.write = [this](std::size_t k, const enc::EncodedBlock& block) -> enc::Status {
            if (k == 0 && writeGate)
                writeGate->pass();
            if (failAt == "write" && k == failBlock)
                return enc::Error::fromErrno(enc::Error::Kind::WriteFailed, ENOSPC);
            std::lock_guard lock(mutex);
            written.push_back(block.bytes);
            return {};
        };
        return s;
    }
};

bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

struct OrderCase {
    std::string name;
    std::vector<std::size_t> encoded; // the order the workers finish the blocks in
};

class EncodingOrders : public testing::TestWithParam<OrderCase> {};

TEST_P(EncodingOrders, AreReadInTurnThenJoinedAndWrittenInTheBlocksOrder)
{
    const std::vector<std::size_t>& order = GetParam().encoded;
    Trace trace;
    std::vector<Gate> gates(order.size());
    trace.encodeGates = &gates;
    enc::BlockPipeline pipeline(order.size(), 4, trace.stages(), [] {});
    pipeline.start();
    // A worker a block, started in the wrong order: each reads in its turn.
    std::vector<std::thread> workers;
    std::vector<char> last(order.size());
    for (std::size_t k = order.size(); k-- > 0;)
        workers.emplace_back([&, k] { last[k] = pipeline.run(k, {}); });
    int finished = 0;
    for (const std::size_t k : order) {
        gates[k].open();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(trace.mutex);
            return trace.encoded == finished + 1;
        }));
        ++finished;
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(std::count(last.begin(), last.end(), 1), 1) << "not one call ended the last unit";
    EXPECT_TRUE(pipeline.finish().ok());
    EXPECT_EQ(trace.read, (std::vector<std::size_t>{0, 1, 2, 3}));
    // Block k lost its first byte to block k - 1 and gained block k + 1's;
    // the last keeps what the join left it.
    EXPECT_EQ(trace.joins, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(trace.written, (std::vector<std::vector<unsigned char>>{{0, 0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3}}));
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncodingOrders,
                         testing::Values(OrderCase{"in_order", {0, 1, 2, 3}}, OrderCase{"reversed", {3, 2, 1, 0}},
                                         OrderCase{"first_last", {1, 2, 0, 3}}, OrderCase{"interleaved", {1, 0, 3, 2}}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// One thread: two blocks ahead of the first one not written, at most.
TEST(BlockPipeline, BeginsOnlyAFewBlocksAheadOfTheFirstNotWritten)
{
    Trace trace;
    Gate gate;
    trace.writeGate = &gate;
    enc::BlockPipeline pipeline(6, 1, trace.stages(), [] {});
    pipeline.start();
    ASSERT_TRUE(pipeline.mayBegin(1));
    pipeline.run(0, {});
    pipeline.run(1, {});
    ASSERT_TRUE(gate.reached(10s)) << "block 0 never went to the writer";
    EXPECT_FALSE(pipeline.mayBegin(2)) << "may begin beyond the bound while block 0 is not written";
    gate.open();
    for (std::size_t k = 2; k < 6; ++k) {
        ASSERT_TRUE(eventually([&] { return pipeline.mayBegin(k); }));
        pipeline.run(k, {});
    }
    EXPECT_TRUE(pipeline.finish().ok());
    EXPECT_EQ(trace.written.size(), 6u);
}

// The first failure of a stage, or what it throws, is the file's: nothing is
// written from it on, and every unit left may begin, only to count itself.
struct FailureCase {
    std::string stage;
    std::size_t block;
    enc::Error::Kind kind;
    std::size_t written; // blocks written before it (block 0 waits for block 1, its join)
};

class StageFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(StageFailures, AreTheFilesAndStopTheWrites)
{
    const FailureCase& c = GetParam();
    Trace trace;
    trace.failAt = c.stage;
    trace.failBlock = c.block;
    enc::BlockPipeline pipeline(4, 4, trace.stages(), [] {});
    pipeline.start();
    bool last = false;
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(pipeline.mayBegin(k)) << "block " << k << " may not begin";
        last = pipeline.run(k, {});
    }
    EXPECT_TRUE(last);
    const enc::Status outcome = pipeline.finish();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, c.kind);
    EXPECT_EQ(trace.written.size(), c.written);
}

INSTANTIATE_TEST_SUITE_P(Encoders, StageFailures,
                         testing::Values(FailureCase{"read", 1, enc::Error::Kind::SoundUnreadable, 0},
                                         FailureCase{"encode", 1, enc::Error::Kind::EncoderFailed, 0},
                                         FailureCase{"throw", 1, enc::Error::Kind::OutOfMemory, 0},
                                         FailureCase{"join", 1, enc::Error::Kind::JoinFailed, 1},
                                         FailureCase{"write", 1, enc::Error::Kind::WriteFailed, 1}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.stage; });

// An input of the run queue: a block pipeline, or a single unit.
class PipelineWork : public enc::InputWork {
public:
    PipelineWork(std::size_t blocks, unsigned threads, Trace& trace, std::function<void()> wake)
        : pipeline_(blocks, threads, trace.stages(), std::move(wake))
    {
        pipeline_.start();
    }
    std::size_t units() const override { return pipeline_.units(); }
    bool mayBegin(std::size_t k) const override { return pipeline_.mayBegin(k); }
    bool run(std::size_t k, const enc::FramesRead& framesRead) override { return pipeline_.run(k, framesRead); }
    enc::FileOutcome finish() override { return enc::FileOutcome::failed(pipeline_.finish()); }

private:
    enc::BlockPipeline pipeline_;
};

class SingleUnit : public enc::InputWork {
public:
    std::size_t units() const override { return 1; }
    bool mayBegin(std::size_t) const override { return true; }
    bool run(std::size_t, const enc::FramesRead&) override { return true; }
    enc::FileOutcome finish() override { return {}; }
};

// A writer held up (a slow disk, a stopped NFS server) on the first block of
// a long file: the other threads encode every block of it that may be read,
// and the short file after it, to its end.
TEST(RunQueue, AWriterHeldUpKeepsNoWorkerFromTheWorkThereIs)
{
    Trace trace;
    Gate gate;
    trace.writeGate = &gate;
    std::mutex mutex;
    std::vector<std::size_t> ended;
    enc::RunQueue::Hooks hooks;
    hooks.open = [&](std::size_t item, std::function<void()> wake) -> enc::Result<std::unique_ptr<enc::InputWork>> {
        if (item == 0)
            return std::unique_ptr<enc::InputWork>(std::make_unique<PipelineWork>(6, 3, trace, std::move(wake)));
        return std::unique_ptr<enc::InputWork>(std::make_unique<SingleUnit>());
    };
    hooks.advanced = [](std::size_t, long) {};
    hooks.ended = [&](std::size_t item, const enc::FileOutcome&) {
        std::lock_guard lock(mutex);
        ended.push_back(item);
    };
    enc::RunQueue queue(2, std::move(hooks));
    std::thread run([&] { queue.run(3); });

    ASSERT_TRUE(gate.reached(10s)) << "block 0 never went to the writer";
    // Three threads: six blocks may begin ahead of block 0, every block.
    const bool allEncoded = eventually([&] {
        std::lock_guard lock(trace.mutex);
        return trace.encoded == 6;
    });
    const bool shortFileEnded = eventually([&] {
        std::lock_guard lock(mutex);
        return ended == std::vector<std::size_t>{1};
    });
    gate.open();
    run.join();
    EXPECT_TRUE(allEncoded) << "the workers stopped behind the writer";
    EXPECT_TRUE(shortFileEnded) << "the short file waited for the writer";
    EXPECT_EQ(ended, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(trace.written.size(), 6u);
}

// The threads each input of a run is cut into blocks for, by the lengths of
// the inputs: one while the inputs after it give the other threads as much
// to do meanwhile.
struct ChoiceCase {
    const char* name;
    std::vector<double> seconds;
    unsigned threads;
    std::vector<unsigned> expected; // per input
};

using ThreadsForInputs = testing::TestWithParam<ChoiceCase>;

TEST_P(ThreadsForInputs, WholeWhileTheOthersHaveWorkBlocksForTheLast)
{
    const ChoiceCase& c = GetParam();
    std::vector<unsigned> chosen;
    for (std::size_t item = 0; item < c.seconds.size(); ++item)
        chosen.push_back(enc::threadsForInput(c.seconds, item, c.threads));
    EXPECT_EQ(chosen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, ThreadsForInputs,
    testing::Values(ChoiceCase{"one_file", {360}, 2, {2}},
                    ChoiceCase{"one_thread", {300, 300}, 1, {1, 1}},
                    ChoiceCase{"equal_files_on_two_threads", {300, 300, 300, 300}, 2, {1, 1, 1, 2}},
                    ChoiceCase{"equal_files_on_three_threads", {30, 30, 30, 30, 30}, 3, {1, 1, 1, 3, 3}},
                    // A long file before short ones: the others would be done long before it.
                    ChoiceCase{"long_before_short", {360, 30, 30, 30}, 2, {2, 1, 1, 2}},
                    ChoiceCase{"short_before_long", {30, 30, 360}, 2, {1, 1, 2}},
                    // As long as all the files after it: whole.
                    ChoiceCase{"as_long_as_the_rest", {90, 30, 30, 30}, 2, {1, 1, 1, 2}},
                    // A length not known counts as none: such a file is
                    // never cut, and gives the others nothing to do.
                    ChoiceCase{"lengths_unknown", {0, 300, 0}, 2, {1, 2, 1}}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

} // namespace
} // namespace enctest
