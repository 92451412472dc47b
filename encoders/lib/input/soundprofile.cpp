/*
 * Sums squared samples into half-second segments, for the source and for what the encoder gets,
 * then compares the two to find where sound was lost. add() closes each full segment through
 * finish(), which the caller runs once more for the remainder. Only closed segments reach
 * soundingMeanSquare() and silencedSegments(), so both belong after that last call.
 */
#include "soundprofile.h"

#include <algorithm>
#include <cmath>

namespace enc {

SoundProfile::SoundProfile(int sourceChannels, int inputChannels, int mp3Channels, int inputRate, int outputRate)
    : sourceChannels_(sourceChannels), inputChannels_(inputChannels), mp3Channels_(mp3Channels), inputRate_(inputRate),
      outputRate_(outputRate), segmentFrames_(std::max(1, inputRate / 2)),
      sourceSum_(static_cast<std::size_t>(sourceChannels), 0.0)
{
}

void SoundProfile::add(const float* source, const int* pcm, long frames)
{
    constexpr double kScale = 1.0 / 2147483648.0;
    for (long f = 0; f < frames; ++f) {
        for (int c = 0; c < sourceChannels_; ++c) {
            const double x = source[c];
            // One NaN or infinity would spoil the whole segment's sum, so such samples add
            // nothing.
            if (std::isfinite(x))
                sourceSum_[static_cast<std::size_t>(c)] += x * x;
        }
        if (inputChannels_ == mp3Channels_) {
            for (int c = 0; c < inputChannels_; ++c) {
                const double x = pcm[c] * kScale;
                sum_[static_cast<std::size_t>(c)] += x * x;
            }
        } else {
            // Widened to double before adding, since two full-scale samples would overflow an int.
            const double x = (static_cast<double>(pcm[0]) + pcm[1]) * 0.5 * kScale;
            sum_[0] += x * x;
        }
        source += sourceChannels_;
        pcm += inputChannels_;
        if (++inSegment_ == segmentFrames_)
            finish();
    }
    frames_ += frames;
}

void SoundProfile::finish()
{
    // Nothing is pending when the sound ended on a segment boundary or finish() ran before; this
    // also avoids dividing by zero.
    if (inSegment_ == 0)
        return;
    const double n = static_cast<double>(inSegment_);
    meanSquares_.push_back({sum_[0] / n, sum_[1] / n});
    sourceMeanSquares_.push_back(*std::max_element(sourceSum_.begin(), sourceSum_.end()) / n);
    sum_ = {0.0, 0.0};
    std::fill(sourceSum_.begin(), sourceSum_.end(), 0.0);
    inSegment_ = 0;
}

double SoundProfile::soundingMeanSquare() const
{
    const double loudest =
        sourceMeanSquares_.empty() ? 0.0 : *std::max_element(sourceMeanSquares_.begin(), sourceMeanSquares_.end());
    // A loudest segment of 0.01 gives 0.01 * 1e-4 = 1e-6, which lies between the two bounds and is
    // used as it is.
    return std::max(kQuietestSound, std::min(kSoundingMeanSquare, loudest * kSoundingBelowLoudest));
}

Silenced silencedSegments(const SoundProfile& sound)
{
    Silenced silenced;
    const double sounding = sound.soundingMeanSquare();
    const auto& heard = sound.segments();
    const auto& source = sound.sourceSegments();
    for (std::size_t k = 0; k < source.size(); ++k) {
        if (source[k] < sounding)
            continue;
        ++silenced.sounding;
        // Both lists grow together in finish(), so k names the same half-second in each. At 44100
        // Hz, k = 3 starts at 3 * 22050 / 44100 = 1.5 seconds.
        if (std::max(heard[k][0], heard[k][1]) < std::max(source[k] * kAllowedFoldLoss, kLostBelow))
            silenced.at.push_back(static_cast<double>(k) * sound.segmentFrames() / sound.inputRate());
    }
    return silenced;
}

} // namespace enc
