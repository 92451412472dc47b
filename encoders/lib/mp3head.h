// What comes before the sound in an MP3 the encoder writes: the ID3v2 tag
// (when the source has tags), then the information frame that gives players
// the exact length. The library reserves the first frame of sound for the
// information frame, which is only known once the encoding is over: it is
// then written over that frame, right after the tag.
#pragma once

#include "verify.h"

#include <cstdint>
#include <string>

namespace enc {

class LameEncoder;
class SafeOutput;

// Appends the encoder's ID3v2 tag (nothing without tags) to `out`, which
// must still be empty; `audioStart` becomes where the frames start.
bool writeId3v2Tag(const LameEncoder& lame, SafeOutput& out, std::uint64_t& audioStart, std::string& error);

// After the flush: writes the information frame over the reserved frame at
// `audioStart` (nothing when the frame size leaves no room for it).
bool writeInfoFrame(const LameEncoder& lame, SafeOutput& out, std::uint64_t audioStart, std::string& error);

// What the encoder knows of the MP3 it wrote, for the checks.
Mp3Facts mp3Facts(const LameEncoder& lame, std::uint64_t audioStart);

} // namespace enc
