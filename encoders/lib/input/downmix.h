// From the samples of a sound file to the samples the MP3 encoder takes.
#pragma once

#include <array>
#include <vector>

namespace enc {

// A float sample at full scale ±1.0 as a 32-bit integer sample, clipped at
// full scale (a sample beyond it, from a floating-point file or from the
// fold, never wraps to the other sign).
int toFullScaleInt(float sample);

// Turns interleaved blocks of any number of channels into one channel (a
// mono file) or two (anything else), as 32-bit integers.
//
// Beyond two channels, every channel goes to the side where it belongs,
// according to the file's channel map: left and right ones to their side,
// centre ones to both (-3 dB), the low-frequency channel nowhere. Without a
// map the usual WAV order is assumed: front left, front right, centre,
// then (from six channels on) the low-frequency channel, then the others
// alternately left and right; channels the map leaves without a position
// take the positions of that order that no other channel has. Each side is
// scaled so that the sum of its gains is one, so the fold cannot clip sound
// that did not.
class Downmix {
public:
    Downmix(int channels, const std::vector<int>& channelMap);

    int outputChannels() const { return outputChannels_; }

    // How many samples lay beyond full scale (from a floating-point file),
    // clipped on their way out.
    long apply(const float* in, long frames, int* out) const;

private:
    int inputChannels_;
    int outputChannels_;
    std::vector<std::array<float, 2>> gains_; // per input channel, beyond two channels
};

} // namespace enc
