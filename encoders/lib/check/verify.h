// Checks of a finished MP3 against the sound that went into it, before the
// MP3 is put in place (and before a source may be deleted).
#pragma once

#include "cli/error.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace enc {

class SoundProfile;

// What the encoder knows of the MP3 it wrote.
struct Mp3Facts {
    std::uint64_t audioStart = 0; // where the first frame starts: after the ID3v2 tag, if any
    long frames = 0;              // MP3 frames, the information frame included
    int frameSamples = 1152;      // samples per channel in a frame
    bool infoFrame = false;       // the first frame tells players the exact length
    int encoderDelay = 0;         // samples added before the sound
    int encoderPadding = 0;       // samples added after it
};

// The cheap check: the file open on `fd` is the ID3v2 tag the encoder wrote
// (if any), then a clean run of exactly the frames it wrote, which hold the
// whole sound.
Status checkFrames(int fd, const SoundProfile& sound, const Mp3Facts& facts);

// The decoded sound is measured in stretches of this many samples.
constexpr long kCheckBlockSamples = 1152;

// The MP3 decoded again (readback.h), in short.
struct DecodedSound {
    // Samples per channel a player plays: without the delays, the padding
    // and what lies beyond the frames the information frame announces.
    long played = 0;
    // Energy (sum of squares, full scale = 1) of every kCheckBlockSamples
    // samples played, per channel, from the first on.
    std::vector<std::array<double, 2>> blocks;
};

// The full check, on the MP3 decoded: it has exactly the length of the
// sound and is not silent where the sound handed to the encoder is not,
// nor where any channel of the source is not.
Status checkDecoded(const DecodedSound& decoded, const SoundProfile& sound);

} // namespace enc
