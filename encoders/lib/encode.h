// Encoding one sound file into one MP3 file.
#pragma once

#include "fileidentity.h"

#include <functional>
#include <string>

namespace enc {

// The fourteen MPEG-1 Layer III bitrates, in kbit/s (the ones the programs
// offer, whatever the rate of the MP3).
bool isValidBitrate(int kbps);
// The rates, in order, for messages: "32, 40, …, 320", each times `factor`.
std::string bitrateList(long factor = 1);

// How the MP3 is checked before it is put in place.
enum class Check {
    Frames, // a walk over its frames: clean, complete, the whole length
    Decode, // also decoded again: exact length, sound where the source has sound
};

struct EncodeSettings {
    int kbps = 128;
    bool mono = false; // mix a stereo (or wider) input down to one channel
    bool crc = false;  // set the error-protection bit of every frame
};

// Where an encoding stopped.
enum class Stage { Done, Read, Setup, Encode, Write, Check };

struct EncodeResult {
    Stage stage = Stage::Done;
    std::string message; // French, without the file name; empty when done
    // Done, but something the user should know (French): parts of the
    // source that sound are silent in the MP3.
    std::string warning;
    FileIdentity source;  // the file that was read, as it was when opened

    bool ok() const { return stage == Stage::Done; }
};

// Told, as the encoding goes, how many more frames of the source were read
// and encoded.
using FramesRead = std::function<void(long frames)>;

// Reads `input` (any format libsndfile recognises from the content) and
// writes a CBR MP3 to `output`, which appears complete and checked, or not
// at all. The source's tags go into an ID3v2 tag before the frames. A
// source that sounds but whose fold or mono mix is silent throughout (only
// its low-frequency channel sounds, or its channels cancel out) gives no
// MP3: it would be silence; silent in parts only, it gives the MP3 and a
// warning.
EncodeResult encodeFile(const std::string& input, const std::string& output, const EncodeSettings& settings,
                        Check check, const FramesRead& framesRead = {});

} // namespace enc
