// Whether a WAV or AIFF file holds all the sound its header announces.
#pragma once

#include <string>

namespace enc {

// True when the file is RIFF/WAVE or FORM/AIFF(-C) and its sound data chunk
// ("data" or "SSND") announces more bytes than the file holds, as in a file
// whose copy or download was cut short. A chunk size of 0 or 0xFFFFFFFF (left
// by writers that stream and never come back to the header) announces no
// length and is not taken as a cut. Other formats are never reported.
bool soundDataCutShort(const std::string& path);

} // namespace enc
