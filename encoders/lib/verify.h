// Checks of a finished MP3 against the sound that went into it, before the
// MP3 is put in place (and before a source may be deleted).
#pragma once

#include <cstdint>
#include <string>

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
// whole sound. Returns the reason for a failure (French), or an empty string.
std::string checkFrames(int fd, const SoundProfile& sound, const Mp3Facts& facts);

// The full check, with libmpg123: the MP3 at `path` decodes to exactly the
// length of the sound and is not silent where the sound handed to the
// encoder is not, nor where any channel of the source is not. Returns the
// reason for a failure (French), or an empty string.
std::string checkDecoded(const std::string& path, const SoundProfile& sound, const Mp3Facts& facts);

} // namespace enc
