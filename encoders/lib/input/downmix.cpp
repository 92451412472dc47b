#include "downmix.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace enc {
namespace {

constexpr float kSide = 0.70710678f; // -3 dB

enum Side { Left, Right, Both, Nowhere, AmbisonicY };

Side sideOf(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return Left;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return Right;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
    case SF_CHANNEL_MAP_AMBISONIC_B_W:
        return Both;
    case SF_CHANNEL_MAP_AMBISONIC_B_Y: // left minus right
        return AmbisonicY;
    default:
        return Nowhere; // low frequencies, ambisonic X and Z, unknown
    }
}

// The usual WAV order, for files that carry no map.
std::vector<int> wavOrder(int channels)
{
    std::vector<int> map;
    bool toLeft = true;
    for (int c = 0; c < channels; ++c) {
        if (c == 0)
            map.push_back(SF_CHANNEL_MAP_FRONT_LEFT);
        else if (c == 1)
            map.push_back(SF_CHANNEL_MAP_FRONT_RIGHT);
        else if (c == 2)
            map.push_back(SF_CHANNEL_MAP_FRONT_CENTER);
        else if (c == 3 && channels >= 6)
            map.push_back(SF_CHANNEL_MAP_LFE);
        else {
            map.push_back(toLeft ? SF_CHANNEL_MAP_SIDE_LEFT : SF_CHANNEL_MAP_SIDE_RIGHT);
            toLeft = !toLeft;
        }
    }
    return map;
}

// The file's map with every channel that has no known position (a
// WAVE_FORMAT_EXTENSIBLE mask with fewer bits than channels, or
// SPEAKER_ALL) given one of the usual WAV order that no other channel
// takes, in turn; the usual WAV order when the file has no map.
std::vector<int> completedMap(int channels, const std::vector<int>& channelMap)
{
    const std::vector<int> usual = wavOrder(channels);
    if (static_cast<int>(channelMap.size()) != channels)
        return usual;
    // libsndfile names a WAV file's front channels plain left, right and
    // centre.
    const auto front = [](int position) -> int {
        switch (position) {
        case SF_CHANNEL_MAP_LEFT:
            return SF_CHANNEL_MAP_FRONT_LEFT;
        case SF_CHANNEL_MAP_RIGHT:
            return SF_CHANNEL_MAP_FRONT_RIGHT;
        case SF_CHANNEL_MAP_CENTER:
            return SF_CHANNEL_MAP_FRONT_CENTER;
        default:
            return position;
        }
    };
    std::vector<int> map = channelMap;
    const auto taken = [&](int position) {
        return std::any_of(map.begin(), map.end(), [&](int p) { return front(p) == position; });
    };
    auto next = usual.begin();
    for (int& position : map) {
        if (position != SF_CHANNEL_MAP_INVALID)
            continue;
        while (next != usual.end() && taken(*next))
            ++next;
        if (next == usual.end())
            break;
        position = *next++;
    }
    return map;
}

std::vector<std::array<float, 2>> foldGains(int channels, const std::vector<int>& channelMap)
{
    const std::vector<int> map = completedMap(channels, channelMap);
    std::vector<std::array<float, 2>> gains;
    bool mainLeft = false, mainRight = false;
    for (int position : map) {
        const Side side = sideOf(position);
        // The first left and right channels (the front pair) at full level,
        // the others at -3 dB.
        const float level = (side == Left && !mainLeft) || (side == Right && !mainRight) ? 1.0f : kSide;
        mainLeft = mainLeft || side == Left;
        mainRight = mainRight || side == Right;
        switch (side) {
        case Left:
            gains.push_back({level, 0.0f});
            break;
        case Right:
            gains.push_back({0.0f, level});
            break;
        case Both:
            gains.push_back({kSide, kSide});
            break;
        case AmbisonicY:
            gains.push_back({kSide, -kSide});
            break;
        case Nowhere:
            gains.push_back({0.0f, 0.0f});
            break;
        }
    }
    double sum[2] = {0.0, 0.0};
    for (const auto& g : gains) {
        sum[0] += std::fabs(g[0]);
        sum[1] += std::fabs(g[1]);
    }
    for (auto& g : gains) {
        for (int s = 0; s < 2; ++s)
            g[s] = sum[s] > 0.0 ? static_cast<float>(g[s] / sum[s]) : 0.0f;
    }
    return gains;
}

} // namespace

int toFullScaleInt(float sample)
{
    // Largest float below 1.0: times 2^31 it is still an int.
    constexpr float kBelowOne = 0.99999994f;
    if (!(sample == sample))
        return 0; // not a number
    if (sample >= kBelowOne)
        sample = kBelowOne;
    else if (sample < -1.0f)
        sample = -1.0f;
    return static_cast<int>(sample * 2147483648.0f);
}

Downmix::Downmix(int channels, const std::vector<int>& channelMap)
    : inputChannels_(channels), outputChannels_(channels == 1 ? 1 : 2)
{
    if (channels > 2)
        gains_ = foldGains(channels, channelMap);
}

namespace {

// Beyond ±1.0 only: a 32-bit integer file's largest sample rounds to 1.0f.
bool beyondFullScale(float sample)
{
    return sample > 1.0f || sample < -1.0f;
}

} // namespace

long Downmix::apply(const float* in, long frames, int* out) const
{
    long beyond = 0;
    if (inputChannels_ <= 2) {
        const long samples = frames * inputChannels_;
        for (long i = 0; i < samples; ++i) {
            beyond += beyondFullScale(in[i]);
            out[i] = toFullScaleInt(in[i]);
        }
        return beyond;
    }
    const std::size_t channels = gains_.size();
    for (long f = 0; f < frames; ++f) {
        float l = 0.0f, r = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            l += gains_[c][0] * in[c];
            r += gains_[c][1] * in[c];
        }
        beyond += beyondFullScale(l) + beyondFullScale(r);
        out[0] = toFullScaleInt(l);
        out[1] = toFullScaleInt(r);
        in += channels;
        out += 2;
    }
    return beyond;
}

} // namespace enc
