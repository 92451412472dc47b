#include "verify.h"

#include "input/resampler.h"
#include "input/soundprofile.h"
#include "mp3/mp3frames.h"

#include <algorithm>
#include <cmath>

namespace enc {
namespace {

// A segment that sounds (SoundProfile::soundingMeanSquare()) must be within
// 30 dB of it in the MP3 (an MP3 loses what lies above its cut-off
// frequency, never a whole half-second of sound).
constexpr double kAllowedLoss = 1e-3; // -30 dB

// The sound's length at the MP3's rate: exactly what the reader made of it.
long expectedLength(const SoundProfile& sound)
{
    return static_cast<long>(Resampler::lengthAt(sound.frames(), sound.inputRate(), sound.outputRate()));
}

} // namespace

Status checkFrames(int fd, const SoundProfile& sound, const Mp3Facts& facts)
{
    if (facts.audioStart > 0 && id3v2TagSize(fd) != facts.audioStart)
        return Error(Error::Kind::Id3Changed);
    const FrameWalk walk = walkFrames(fd, facts.audioStart);
    if (!walk.clean)
        return Error(Error::Kind::BytesOutsideFrames).withCount(walk.frames);
    if (walk.frames != facts.frames)
        return Error(Error::Kind::FrameCount).withCount(walk.frames).withExpected(facts.frames);
    const long length = expectedLength(sound);
    const long audioFrames = walk.frames - (facts.infoFrame ? 1 : 0);
    const long held = audioFrames * facts.frameSamples - facts.encoderDelay - facts.encoderPadding;
    if (held != length)
        return Error(Error::Kind::SampleCount).withCount(held).withExpected(length);
    return {};
}

Status checkDecoded(const DecodedSound& decoded, const SoundProfile& sound)
{
    const long length = expectedLength(sound);
    if (decoded.played != length)
        return Error(Error::Kind::Duration).withCount(decoded.played).withExpected(length);

    const auto& blocks = decoded.blocks;
    const int mp3Channels = sound.mp3Channels();
    const double sounding = sound.soundingMeanSquare();
    // Each sounding segment of the source must sound in the MP3, allowing two
    // frames on each side for the encoder's spreading in time.
    const double ratio = static_cast<double>(sound.outputRate()) / sound.inputRate();
    const auto& segments = sound.segments();
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const double from = static_cast<double>(k) * sound.segmentFrames() * ratio;
        const double to = static_cast<double>(k + 1) * sound.segmentFrames() * ratio;
        const long first = std::max(0L, static_cast<long>(from) / kCheckBlockSamples - 2);
        const long last = std::min(static_cast<long>(blocks.size()), static_cast<long>(to) / kCheckBlockSamples + 3);
        const double samples = static_cast<double>(std::max(1L, last - first) * kCheckBlockSamples);
        const double when = static_cast<double>(k) * sound.segmentFrames() / sound.inputRate();
        double loudest = 0.0;
        for (int c = 0; c < mp3Channels; ++c) {
            double energy = 0.0;
            for (long b = first; b < last; ++b)
                energy += blocks[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)];
            loudest = std::max(loudest, energy / samples);
            const double wanted = segments[k][static_cast<std::size_t>(c)];
            if (wanted >= sounding && energy / samples < wanted * kAllowedLoss)
                return Error(Error::Kind::SilentWhereSoundIs).withCode(mp3Channels == 1 ? -1 : c).withSeconds(when);
        }
        // Whatever the fold or the mix made of it, sound of the source's own
        // channels must be heard.
        const double source = sound.sourceSegments()[k];
        if (source >= sounding && loudest < std::max(source * kAllowedFoldLoss, kLostBelow))
            return Error(Error::Kind::SilentWhereSourceIs).withSeconds(when);
    }
    return {};
}

} // namespace enc
