// The bitrates the window offers and the encoders accept.
#pragma once

#include <array>
#include <string>

namespace contract {

// The fourteen MPEG-1 Layer III bitrates, in kbit/s, in order: the window's
// bitrate group (Option1 .. Option14), and all that the encoders take,
// whatever the rate of the MP3. The encoders' frame reader takes them as
// MPEG-1's table (layer3Bitrates()).
inline constexpr std::array<int, 14> kBitratesKbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

bool isValidBitrate(int kbps);

// The rates, in order, for messages: "32, 40, …, 320", each times `factor`.
std::string bitrateList(long factor = 1);

} // namespace contract
