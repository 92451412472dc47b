#include "parallel.h"

#include "mp3/mp3frames.h"

#include <algorithm>

namespace enc {
namespace {

// The progress is told every so many MP3 frames.
constexpr long kTellEvery = 32;
// Samples after a join that should be quiet: three MPEG-1 frames, less
// than the look-ahead read beyond every place a join may take.
constexpr long kQuietSamples = 3 * 1152 - kEncoderDelay;
static_assert(kQuietSamples <= kLookAheadSamples);

// The frames to encode before frame `first`: at least the warm-up, and
// from a frame whose number is a multiple of `every` (or from the start).
long warmUpBefore(long first, int frameSamples, long every)
{
    const long least = kWarmUpSamples / frameSamples;
    if (first <= least)
        return first;
    return least + (first - least) % every;
}

} // namespace

long overrunFrames(int kbps, int frameSamples)
{
    return kbps < 128 ? kMostOverrunSamples / frameSamples : 0;
}

std::vector<Block> planBlocks(std::int64_t soundFrames, int frameSamples, unsigned threads, int paddingPeriod, int kbps)
{
    const long every = paddingPeriod >= 1 && paddingPeriod <= kMostPaddingPeriod ? paddingPeriod : 1;
    const long leeway = kJoinLeewaySamples / frameSamples;
    const long lookAhead = kLookAheadSamples / frameSamples;
    // Blocks of about kBlockSamples, all the same length but the last, which
    // takes what is left; each but the last ends, its look-ahead included,
    // within the whole frames of sound.
    const std::int64_t wholeFrames = soundFrames / frameSamples;
    std::int64_t count = std::max<std::int64_t>(1, (wholeFrames * frameSamples + kBlockSamples / 2) / kBlockSamples);
    if (count > 1 && threads > 1)
        count = (count + threads - 1) / threads * threads;
    count = std::min(count, std::max<std::int64_t>(1, wholeFrames * frameSamples / kShortestBlockSamples));
    const long perBlock = static_cast<long>(wholeFrames / count);
    std::vector<Block> blocks;
    for (std::int64_t k = 0; k < count; ++k) {
        Block b;
        b.first = static_cast<long>(k * perBlock);
        b.last = k + 1 == count;
        b.end = b.last ? 0 : b.first + perBlock;
        b.startEvery = every;
        b.warmUp = warmUpBefore(b.first, frameSamples, every);
        b.overrun = b.last ? 0 : overrunFrames(kbps, frameSamples);
        b.readFrom = std::int64_t(b.first - b.warmUp) * frameSamples;
        // The join may move the block's start back by the leeway, and the
        // warm-up then take up to a period more than the least.
        const long earliest = std::max(0L, b.first - leeway - kWarmUpSamples / frameSamples - (every - 1));
        b.mayReadFrom = std::min(b.readFrom, std::int64_t(earliest) * frameSamples);
        b.readTo = b.last ? soundFrames : std::int64_t(b.end + kOverlapFrames + b.overrun + lookAhead) * frameSamples + kJoinLeewaySamples;
        b.ownFrom = std::int64_t(b.first) * frameSamples;
        b.ownTo = b.last ? soundFrames : std::int64_t(b.end) * frameSamples;
        blocks.push_back(b);
    }
    return blocks;
}

void placeJoin(std::vector<Block>& blocks, std::size_t k, const std::vector<int>& pcm, int channels, int frameSamples)
{
    Block& block = blocks[k];
    Block& next = blocks[k + 1];
    const std::int64_t frames = static_cast<std::int64_t>(pcm.size()) / channels;
    // The energy of the sound just after a join before frame `f`.
    const auto energyAfter = [&](long f) {
        const std::int64_t from = std::max<std::int64_t>(0, std::int64_t(f) * frameSamples - kEncoderDelay - block.readFrom);
        const std::int64_t to = std::min(frames, from + kQuietSamples);
        double sum = 0;
        for (std::int64_t i = from * channels; i < to * channels; ++i) {
            const double x = pcm[static_cast<std::size_t>(i)];
            sum += x * x;
        }
        return sum;
    };
    // From the planned end outward, so that among equals (silence) the
    // nearest wins.
    const long leeway = kJoinLeewaySamples / frameSamples;
    std::vector<std::pair<long, double>> candidates{{block.end, energyAfter(block.end)}};
    for (long d = 1; d <= leeway; ++d) {
        for (const long f : {block.end - d, block.end + d})
            candidates.emplace_back(f, energyAfter(f));
    }
    double quietest = candidates.front().second;
    for (const auto& [f, e] : candidates)
        quietest = std::min(quietest, e);
    // Within 0.5 dB of the quietest, the one that needs the shortest warm-up
    // in step with the padding (in a steady sound, most places are that
    // quiet: 4 % of the processor time saved); then the quietest.
    constexpr double kTolerance = 1.122;
    long best = block.end;
    long shortest = -1;
    double energy = 0;
    for (const auto& [f, e] : candidates) {
        if (e > quietest * kTolerance)
            continue;
        const long w = warmUpBefore(f, frameSamples, next.startEvery);
        if (shortest < 0 || w < shortest || (w == shortest && e < energy)) {
            best = f;
            shortest = w;
            energy = e;
        }
    }
    block.end = best;
    block.ownTo = std::int64_t(best) * frameSamples;
    next.first = best;
    next.warmUp = warmUpBefore(best, frameSamples, next.startEvery);
    next.readFrom = std::int64_t(best - next.warmUp) * frameSamples;
    next.ownFrom = block.ownTo;
}

Status encodeBlock(LameEncoder& lame, const Block& block, const std::vector<int>& pcm, const LameEncoder::Sink& out,
                   const FramesRead& framesRead, const std::function<bool()>& meetsNext)
{
    const int channels = lame.inputChannels();
    const long step = lame.frameSamples();
    const long frames = static_cast<long>(pcm.size() / static_cast<std::size_t>(channels));
    const LameEncoder::Sink drop = [](const unsigned char*, std::size_t) { return Status(); };

    long position = 0; // frames of `pcm` handed to the encoder
    std::int64_t told = block.ownFrom;
    const auto tell = [&] {
        const std::int64_t at = std::clamp(block.readFrom + position, block.ownFrom, block.ownTo);
        if (framesRead && at > told)
            framesRead(static_cast<long>(at - told));
        told = std::max(told, at);
    };
    // Hands over samples until the encoder has made `target` frames.
    const auto encodeUntil = [&](long target, const LameEncoder::Sink& to) -> Status {
        const Result<long> used = lame.encodeUntil(pcm.data() + position * channels, frames - position, target, to);
        if (!used)
            return used.error();
        position += *used;
        return {};
    };

    if (block.warmUp > 0) {
        if (Status warm = encodeUntil(block.warmUp, drop); !warm)
            return warm;
        if (Status flushed = lame.flushNoGap(drop); !flushed)
            return flushed;
    }
    if (!block.last) {
        const long own = block.warmUp + (block.end - block.first);
        for (long made = block.warmUp; made < own;) {
            made = std::min(own, made + kTellEvery);
            if (Status encoded = encodeUntil(made, out); !encoded)
                return encoded;
            tell();
        }
        // The next block's first frames, one at a time, until they meet its
        // encoder's.
        const long most = own + kOverlapFrames + block.overrun;
        for (long made = own; made < most;) {
            if (Status encoded = encodeUntil(++made, out); !encoded)
                return encoded;
            if (made - own >= kMeetFrames && meetsNext && meetsNext())
                break;
        }
        if (Status flushed = lame.flushNoGap(out); !flushed)
            return flushed;
    } else {
        while (position < frames) {
            const long n = std::min(frames - position, kTellEvery * step);
            if (Status encoded = lame.encode(pcm.data() + position * channels, n, out); !encoded)
                return encoded;
            position += n;
            tell();
        }
        if (Status flushed = lame.flush(out); !flushed)
            return flushed;
    }
    position = frames;
    tell();
    return {};
}

bool blocksMeet(const std::vector<unsigned char>& before, long ownFrames, const std::vector<unsigned char>& after)
{
    const std::vector<std::size_t> b = frameStarts(before), a = frameStarts(after);
    const auto first = static_cast<std::size_t>(ownFrames);
    if (b.size() <= first)
        return false;
    return meetingFrame(before, b, first, after, a, static_cast<long>(std::min(b.size() - first, a.size()))) >= 0;
}

Status joinEncodedBlocks(EncodedBlock& before, EncodedBlock& after)
{
    const long kept = joinBlocks(before.bytes, after.bytes, before.beyond);
    if (kept < 0)
        return Error(Error::Kind::JoinFailed);
    before.frames -= before.beyond - kept;
    after.frames -= kept;
    return {};
}

} // namespace enc
