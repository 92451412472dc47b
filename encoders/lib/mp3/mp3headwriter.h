// Writing the head of an MP3, what comes before its sound: the ID3v2 tag
// (when the source has tags), then the information frame that gives players
// the exact length (rebuilt for a stream joined from blocks). The library
// reserves the first frame of sound for the information frame (or, when a
// frame of the bitrate is too small for it, the encoder writes the place of
// a larger one before the first frame), which is only known once the
// encoding is over: it is then written over that frame, right after the tag.
#pragma once

#include "check/verify.h"
#include "cli/error.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace enc {

class LameEncoder;
class SafeOutput;

// Appends the encoder's ID3v2 tag (nothing without tags) to `out`, which
// must still be empty, then the place of the information frame when the
// library does not reserve it; `audioStart` becomes where the frames start.
Status writeStreamStart(const LameEncoder& lame, SafeOutput& out, std::uint64_t& audioStart);

// After the flush: writes the information frame over its place at
// `audioStart`.
Status writeInfoFrame(const LameEncoder& lame, SafeOutput& out, std::uint64_t audioStart);
Status writeInfoFrame(const std::vector<unsigned char>& infoFrame, SafeOutput& out, std::uint64_t audioStart);

// What the encoder knows of the MP3 it wrote, for the checks.
Mp3Facts mp3Facts(const LameEncoder& lame, std::uint64_t audioStart);

// The information frame's seek table, as the library builds it from the
// bitrate of every frame of sound: their running sum, sampled into at most
// 400 slots (halved, and sampled half as often, each time they fill up),
// then read at every hundredth of the slots in use.
class SeekTable {
public:
    // The next frame of sound, at `kbps`.
    void add(int kbps);
    // The 100 entries: where each hundredth of the stream starts, in 256ths
    // of its bytes.
    std::array<unsigned char, 100> entries() const;

private:
    static constexpr int kSlots = 400;
    std::array<int, kSlots> slots_{};
    int sum_ = 0, seen_ = 0, every_ = 1, used_ = 0;
};

// A stream as a whole: joined from blocks encoded apart (parallel.h), or
// the sound frames of one encoder after an information frame of its own.
struct JoinedStream {
    long frames = 0;            // MP3 frames of sound, the information frame apart
    std::uint64_t bytes = 0;    // the whole stream, the information frame included (the ID3v2 tag apart)
    std::uint16_t musicCrc = 0; // crc16() of every byte after the information frame
    int delay = 0;              // samples the encoder added before the sound
    int padding = 0;            // and after it
    int kbps = 0;               // of every frame of sound; 0 when they vary
    SeekTable seek;             // of the frames of sound
};

// The information frame for a stream, made from one the library wrote for
// the same settings (for the first block, or at a larger bitrate): the
// number of frames and bytes, the seek table, the bitrate (of CBR; in VBR
// the library's least, which stays), the delay and padding, the music
// length and both CRCs rewritten for the whole stream; every other byte as
// the library wrote it. The seek table is the one the library computes from
// the bitrate of each frame, so the frame is, byte for byte, what one
// encoder over the whole sound would have written but for the bytes of the
// stream and the CRCs (and in VBR the frames' bitrates). Empty when `first`
// is not such a frame.
std::vector<unsigned char> joinedInfoFrame(const std::vector<unsigned char>& first, const JoinedStream& stream);

} // namespace enc
