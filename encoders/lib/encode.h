// Encoding one sound file into one MP3 file.
#pragma once

#include <string>

namespace enc {

// The fourteen MPEG-1 Layer III bitrates, in kbit/s.
bool isValidBitrate(int kbps);
// The rates, in order, for messages: "32, 40, …, 320", each times `factor`.
std::string bitrateList(long factor = 1);

struct EncodeSettings {
    int kbps = 128;
    bool mono = false; // mix a stereo (or wider) input down to one channel
    bool crc = false;  // set the error-protection bit of every frame
};

// Reads `input` (any format libsndfile recognises from the content) and
// writes a CBR MP3 to `output`, which appears complete or not at all.
// Returns an empty string on success, otherwise the reason in French.
std::string encodeFile(const std::string& input, const std::string& output, const EncodeSettings& settings);

} // namespace enc
