// One sound encoded as blocks of whole MP3 frames, each by an encoder of its
// own, on several threads at once; joined in order, the blocks make one MP3
// stream with the frames of one encoder over the whole sound.
//
// Block k holds the MP3 frames [first, end) of the stream. Its encoder
// starts a few frames early, on the sound before the block (an encoder's
// analysis needs the past), on a frame where one encoder over the whole
// sound would be at the same point of its padding (the bytes that keep a
// frame's size on the bitrate; padded elsewhere, the reservoirs of the two
// never meet again), and its output for those frames is dropped;
// before the block's first frame the encoder empties its bit reservoir, so
// that no frame of the block refers to bytes of a frame before it. It goes
// on past the block's end, over the first frames of the next block, until
// its frames meet those of the next block's encoder (meetingFrame(),
// mp3frames.h: kMeetFrames frames in a row that carry the same sound), or
// for kOverlapFrames frames and, below 128 kbit/s, its overrun beyond
// them; it empties the reservoir once they are made. The two blocks are
// then joined within those frames (joinEncodedBlocks()): where they meet,
// and the joined stream holds one encoder's frames from there on;
// otherwise where the next block's encoder has saved no more bytes for its
// frame than this one left free ahead of it, so that the frames after the
// join find the reservoir filled as near as can be to one encoder's. Two
// encoders meet once the sound lets their states agree (a quiet passage
// fills both reservoirs), which at low bitrates takes longer than an
// empty reservoir needs to fill: there a join that does not wait for it
// leaves the next block short of saved bytes for seconds. The first
// block's encoder starts the stream, the information frame reserved first;
// the last block's ends it, and its padding is the stream's. Every encoder
// starts on a frame's boundary of the sound, so its frames start on the
// same samples as those of one encoder over the whole sound: the encoder's
// delay lines up, and the joins fall between that encoder's frames.
#pragma once

#include "cli/error.h"
#include "inputwork.h"
#include "mp3/lameencoder.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace enc {

// Samples per channel in a block, about: 512 MPEG-1 frames (13.4 s at
// 44.1 kHz), 1024 MPEG-2 or 2.5 ones.
constexpr long kBlockSamples = 512 * 1152;
// Samples encoded before a block and dropped, at least: enough for the
// encoder's analysis to settle. Up to kMostPaddingPeriod - 1 frames more,
// so that the encoder starts in step with one encoder's padding (at
// 44.1 kHz and 128 kbit/s, up to 48 more; the join search keeps them few:
// placeJoin()). At least 16 measured no better, at 44.1 kHz or at 48 kHz,
// where no frame is padded.
constexpr long kWarmUpSamples = 8 * 1152;
// The longest padding period of the library (LameEncoder::paddingPeriod()).
constexpr long kMostPaddingPeriod = 49;
// Frames of the next block that a block's encoder makes too, unless their
// frames meet sooner: at 128 kbit/s and more, enough for the next block's
// encoder, whose reservoir starts empty, to save as many bytes as this one.
constexpr long kOverlapFrames = 16;
// Below 128 kbit/s, how much more sound a block's encoder may encode beyond
// those frames while its frames have not met the next block's: 112 MPEG-1
// frames, 2.9 s at 44.1 kHz (half the meetings of the join panel come
// within 31 frames, nine tenths within 64; a frame of 64 kbit/s holds a
// quarter of the bytes the reservoir may save, so an emptied one takes
// that long to fill). At 128 kbit/s and more the joins sound as one
// encoder's within the overlap, and the processor time is kept.
constexpr long kMostOverrunSamples = 112 * 1152;
// Samples read beyond a block and its overlap: more than the encoder needs
// to finish its last frame, and as much as placeJoin() weighs after a join.
constexpr long kLookAheadSamples = 3 * 1152;
// How far a join may move, either way, from where the plan puts it
// (placeJoin()).
constexpr long kJoinLeewaySamples = 16 * 1152;
// The encoder delays the sound by this many samples: frame f holds the
// sound from sample f * frameSamples - kEncoderDelay on.
constexpr long kEncoderDelay = 576;
// The shortest block the plan makes, however many threads there are: two
// joins, each moved as far as it may go, never cross, the slices are asked
// for in order, and a block's look-ahead stays within the sound.
constexpr long kShortestBlockSamples = kBlockSamples / 2;
static_assert(kShortestBlockSamples >= 2 * kJoinLeewaySamples + kWarmUpSamples + (kMostPaddingPeriod - 1) * 1152 +
                                            kOverlapFrames * 1152 + kMostOverrunSamples + kLookAheadSamples);

// The frames a block's encoder may make beyond kOverlapFrames, for MP3
// frames of `frameSamples` samples at `kbps`.
long overrunFrames(int kbps, int frameSamples);

// A block's MP3 frames, encoded, on their way to be joined and written.
struct EncodedBlock {
    std::vector<unsigned char> bytes;
    long frames = 0;
    long beyond = 0; // of those, the frames of the next block it made too
    int padding = 0; // of the last block: the stream's
};

struct Block {
    long first = 0;     // its first MP3 frame of sound (the information frame apart)
    long end = 0;       // one past its last frame before the overlap (0 for the last block: its encoder ends the stream)
    long warmUp = 0;    // frames encoded before `first`, and dropped
    long overrun = 0;   // frames its encoder may make beyond the overlap (overrunFrames(); 0 for the last)
    bool last = false;
    // Its encoder starts on a frame whose number is a multiple of this: the
    // library's padding period (1: any frame).
    long startEvery = 1;
    // The earliest frame of sound (per channel) its encoder may be handed,
    // wherever the join before it goes: the sound to keep for it.
    std::int64_t mayReadFrom = 0;
    // The frames of sound (per channel) its encoder is handed: from the
    // first warm-up frame to the end of the overlap, the overrun and the
    // look-ahead (and of the leeway of its end).
    std::int64_t readFrom = 0, readTo = 0;
    // The frames of sound it encodes for the stream, for the progress.
    std::int64_t ownFrom = 0, ownTo = 0;
};

// The blocks of a sound of `soundFrames` frames, `frameSamples` samples per
// MP3 frame, for `threads` threads; a single block when the sound holds less
// than one and a half. Several blocks come in a multiple of `threads`, so
// that no thread is left alone with the last one, unless that would make
// them shorter than kShortestBlockSamples. Each encoder starts on a frame
// whose number is a multiple of `paddingPeriod` (at most
// kMostPaddingPeriod; LameEncoder::paddingPeriod()), and may go on past its
// block's end as far as overrunFrames() lets it at `kbps`.
std::vector<Block> planBlocks(std::int64_t soundFrames, int frameSamples, unsigned threads, int paddingPeriod = 1,
                              int kbps = 128);

// Moves the join at the end of block `k` (not the last) to where the sound
// is quietest just after it (within 0.5 dB, where block k + 1's warm-up is
// shortest), within the leeway around the planned end:
// block k's end and block k + 1's start. `pcm` holds block k's sound, read
// from blocks[k].readFrom on, in `channels` channels. Block k + 1's encoder
// starts its frames with an empty bit reservoir: in quiet frames it saves
// bytes fastest, so that within the overlap it catches up with block k's
// encoder and the join costs no saved bytes (joinBlocks()).
void placeJoin(std::vector<Block>& blocks, std::size_t k, const std::vector<int>& pcm, int channels, int frameSamples);

// Encodes `block` with `lame`, a fresh encoder with the settings of the
// whole file: `pcm` holds the frames [block.readFrom, block.readTo) of the
// sound, interleaved. Its MP3 frames go to `sink` (for the first block, the
// reserved information frame first), and but for the last block the frames
// of the next block it makes too: from kMeetFrames on, until `meetsNext`
// says that they meet the next block's (blocksMeet()), or up to the
// overlap and the overrun. `framesRead` is told the block's own frames of
// sound as they are encoded.
Status encodeBlock(LameEncoder& lame, const Block& block, const std::vector<int>& pcm, const LameEncoder::Sink& sink,
                   const FramesRead& framesRead, const std::function<bool()>& meetsNext);

// Whether the frames `before` made past its block's end (from frame
// `ownFrames` of its stream on, the information frame counted) meet the
// first frames of the next block's stream, `after`, as far as both hold
// whole frames (meetingFrame(), mp3frames.h).
bool blocksMeet(const std::vector<unsigned char>& before, long ownFrames, const std::vector<unsigned char>& after);

// Joins block `before`, encoded with the frames of the next block it made
// too (EncodedBlock::beyond), to the next one `after` (joinBlocks(),
// mp3frames.h): each keeps its frames on its side of the join, and counts
// them. Fails when the two cannot be joined. The joiner of a file's
// BlockPipeline (blockpipeline.h).
Status joinEncodedBlocks(EncodedBlock& before, EncodedBlock& after);

} // namespace enc
