// The turns of a file's blocks, in process: blocks encoded in any order are
// written in order, each as soon as those before it are (with a joiner, once
// the next one is there too, and joined to it); a failure stops the writes
// and frees every block waiting for its turn to read.
#include "blocksequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace enctest {
namespace {

enc::EncodedBlock blockOf(std::size_t k)
{
    enc::EncodedBlock block;
    block.bytes.assign(3, static_cast<unsigned char>(k));
    block.frames = static_cast<long>(k) + 1;
    return block;
}

// A sequencer whose writer notes the blocks it writes, and fails on block
// `failAt` (none by default).
struct Written {
    std::vector<std::size_t> order;
    std::size_t failAt = SIZE_MAX;

    enc::BlockSequencer::Writer writer()
    {
        return [this](std::size_t k, const enc::EncodedBlock& block) -> enc::Status {
            EXPECT_EQ(block.bytes, blockOf(k).bytes) << "block " << k << " handed to the writer as another's";
            if (k == failAt)
                return enc::Error::system(enc::Error::Kind::WriteFailed, ENOSPC);
            order.push_back(k);
            return {};
        };
    }
};

struct OrderCase {
    std::string name;
    std::vector<std::size_t> delivered;
    // After each delivery, how many blocks are written: without a joiner,
    // and with one (each block but the last held until the next one comes).
    std::vector<std::size_t> writtenAfter;
    std::vector<std::size_t> writtenAfterHeld;
};

std::vector<std::size_t> firstNumbers(std::size_t count)
{
    std::vector<std::size_t> all(count);
    for (std::size_t k = 0; k < count; ++k)
        all[k] = k;
    return all;
}

class DeliveryOrders : public testing::TestWithParam<OrderCase> {};

TEST_P(DeliveryOrders, AreWrittenInOrderAsSoonAsTheirTurnComes)
{
    const OrderCase& c = GetParam();
    Written written;
    enc::BlockSequencer sequencer(c.delivered.size(), written.writer());
    for (std::size_t i = 0; i < c.delivered.size(); ++i) {
        sequencer.deliver(c.delivered[i], blockOf(c.delivered[i]));
        EXPECT_EQ(written.order.size(), c.writtenAfter[i]) << "after block " << c.delivered[i];
    }
    EXPECT_EQ(written.order, firstNumbers(c.delivered.size()));
    EXPECT_TRUE(sequencer.failure().ok());
}

TEST_P(DeliveryOrders, HeldForTheNextAreJoinedToItThenWrittenInOrder)
{
    const OrderCase& c = GetParam();
    Written written;
    // Each join, by the blocks' numbers (blockOf(): frames k + 1); the
    // block before it must not be written yet.
    std::vector<std::pair<long, long>> joins;
    enc::BlockSequencer sequencer(c.delivered.size(), written.writer(),
                                  [&](enc::EncodedBlock& before, enc::EncodedBlock& after) {
                                      EXPECT_EQ(written.order.size(), static_cast<std::size_t>(before.frames - 1));
                                      joins.emplace_back(before.frames - 1, after.frames - 1);
                                      return enc::Status();
                                  });
    for (std::size_t i = 0; i < c.delivered.size(); ++i) {
        sequencer.deliver(c.delivered[i], blockOf(c.delivered[i]));
        EXPECT_EQ(written.order.size(), c.writtenAfterHeld[i]) << "after block " << c.delivered[i];
    }
    EXPECT_EQ(written.order, firstNumbers(c.delivered.size()));
    EXPECT_EQ(joins, (std::vector<std::pair<long, long>>{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_TRUE(sequencer.failure().ok());
}

INSTANTIATE_TEST_SUITE_P(Encoders, DeliveryOrders,
                         testing::Values(OrderCase{"in_order", {0, 1, 2, 3}, {1, 2, 3, 4}, {0, 1, 2, 4}},
                                         OrderCase{"reversed", {3, 2, 1, 0}, {0, 0, 0, 4}, {0, 0, 0, 4}},
                                         OrderCase{"first_last", {1, 2, 0, 3}, {0, 0, 3, 4}, {0, 0, 2, 4}},
                                         OrderCase{"interleaved", {1, 0, 3, 2}, {0, 2, 2, 4}, {0, 1, 1, 4}}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(BlockSequencer, HandsOutBlocksOnlyAFewAheadOfTheFirstNotWritten)
{
    Written written;
    enc::BlockSequencer sequencer(6, written.writer());
    EXPECT_TRUE(sequencer.mayBegin(1, 2));
    EXPECT_FALSE(sequencer.mayBegin(2, 2));
    sequencer.deliver(1, blockOf(1)); // waits for block 0: nothing more may begin
    EXPECT_FALSE(sequencer.mayBegin(2, 2));
    sequencer.deliver(0, blockOf(0));
    EXPECT_TRUE(sequencer.mayBegin(3, 2));
    EXPECT_FALSE(sequencer.mayBegin(4, 2));
}

// A joiner that moves the first byte of the next block to the end of the
// one before, and one frame with it.
enc::BlockSequencer::Joiner movingOneByte()
{
    return [](enc::EncodedBlock& before, enc::EncodedBlock& after) {
        before.bytes.push_back(after.bytes.front());
        after.bytes.erase(after.bytes.begin());
        ++before.frames;
        --after.frames;
        return enc::Status();
    };
}

TEST(BlockSequencer, WritesEachBlockAsItsJoinLeftIt)
{
    std::vector<std::vector<unsigned char>> bytes;
    std::vector<long> frames;
    enc::BlockSequencer sequencer(
        3,
        [&](std::size_t, const enc::EncodedBlock& block) {
            bytes.push_back(block.bytes);
            frames.push_back(block.frames);
            return enc::Status();
        },
        movingOneByte());
    // The block after the one held may begin, however few blocks may wait.
    EXPECT_TRUE(sequencer.mayBegin(1, 1));
    EXPECT_FALSE(sequencer.mayBegin(2, 1));
    sequencer.deliver(0, blockOf(0));
    EXPECT_TRUE(bytes.empty()) << "written before the next block came";
    sequencer.deliver(2, blockOf(2));
    sequencer.deliver(1, blockOf(1));
    // Block 1 lost a byte to block 0 and gained one of block 2's; the last
    // block is written once its turn comes, with what the join left it.
    EXPECT_EQ(bytes, (std::vector<std::vector<unsigned char>>{{0, 0, 0, 1}, {1, 1, 2}, {2, 2}}));
    EXPECT_EQ(frames, (std::vector<long>{2, 2, 2}));
    EXPECT_TRUE(sequencer.failure().ok());
}

TEST(BlockSequencer, AFailedJoinIsTheFilesFailureAndWritesNothingMore)
{
    Written written;
    // Block 1 (frames 2, blockOf()) cannot be joined to block 2.
    enc::BlockSequencer sequencer(4, written.writer(), [](enc::EncodedBlock& before, enc::EncodedBlock&) -> enc::Status {
        if (before.frames != 2)
            return {};
        return enc::Error(enc::Error::Kind::JoinFailed);
    });
    for (std::size_t k : {0u, 1u, 2u, 3u})
        sequencer.deliver(k, blockOf(k));
    EXPECT_EQ(written.order, std::vector<std::size_t>{0});
    EXPECT_EQ(sequencer.failure().error().kind, enc::Error::Kind::JoinFailed);
    EXPECT_TRUE(sequencer.mayBegin(3, 1));
}

TEST(BlockSequencer, AFailedWriteIsTheFilesFailureAndDropsTheBlocksAfterIt)
{
    Written written;
    written.failAt = 1;
    enc::BlockSequencer sequencer(4, written.writer());
    sequencer.deliver(2, blockOf(2));
    sequencer.deliver(0, blockOf(0));
    sequencer.deliver(1, blockOf(1));
    sequencer.deliver(3, blockOf(3));
    EXPECT_EQ(written.order, std::vector<std::size_t>{0});
    const enc::Status failure = sequencer.failure();
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().kind, enc::Error::Kind::WriteFailed);
    // Every unit left may begin, only to count itself.
    EXPECT_TRUE(sequencer.mayBegin(3, 1));
    EXPECT_FALSE(sequencer.awaitReadTurn(3));
}

TEST(BlockSequencer, KeepsTheFirstFailure)
{
    Written written;
    enc::BlockSequencer sequencer(3, written.writer());
    sequencer.fail(enc::Error(enc::Error::Kind::CutShort));
    sequencer.fail(enc::Error(enc::Error::Kind::EncoderFailed));
    EXPECT_EQ(sequencer.failure().error().kind, enc::Error::Kind::CutShort);
}

TEST(BlockSequencer, BlocksReadInTurnAndAFailureFreesTheOnesWaiting)
{
    Written written;
    enc::BlockSequencer sequencer(4, written.writer());
    std::vector<std::size_t> reads;
    std::atomic<int> gaveUp{0};
    // Blocks 3, 2, 1 wait for their turns, started in the wrong order.
    std::vector<std::thread> readers;
    for (std::size_t k : {3u, 2u, 1u}) {
        readers.emplace_back([&, k] {
            if (!sequencer.awaitReadTurn(k)) {
                ++gaveUp;
                return;
            }
            reads.push_back(k); // alone: it is k's turn
            if (k == 2)
                sequencer.fail(enc::Error(enc::Error::Kind::SoundUnreadable));
            sequencer.passReadTurn(k);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(sequencer.awaitReadTurn(0));
    reads.push_back(0);
    sequencer.passReadTurn(0);
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(reads, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(gaveUp, 1); // block 3, after the failure
}

} // namespace
} // namespace enctest
