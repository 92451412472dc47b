// The sound handed to the MP3 encoder, measured as it is read (soundreader.h)
// for the checks of the MP3 (verify.h), and what that says on its own: the
// parts of the source whose sound the encoder does not hear.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace enc {

// A segment of the sound counts as sounding (mean square, full scale = 1)
// from -45 dBFS on, or, in a quiet recording, from 40 dB below its loudest
// segment on; never below -70 dBFS, the level of a 16-bit file's dither
// and of digital silence, which are no sound.
constexpr double kSoundingMeanSquare = 3.1623e-5; // -45 dBFS
constexpr double kSoundingBelowLoudest = 1e-4;    // -40 dB
constexpr double kQuietestSound = 1e-7;           // -70 dBFS
// Against the source's loudest channel, before the fold and the mix, which
// may lower a lone channel by more (many channels, one of them sounding):
// below this, the sound is lost. So is it below -90 dBFS, whatever the
// source's level: what is left there of two channels that cancel out is
// the rounding of their samples (a 16-bit step here and there).
constexpr double kAllowedFoldLoss = 1e-4;  // -40 dB
constexpr double kLostBelow = 1e-9;        // -90 dBFS

// The sound handed to the MP3 encoder, in short: its length and the level of
// each half-second, per channel of the MP3 (a mono MP3 made from two
// channels is measured on their mix, as the encoder hears it); and beside
// it the level of the source's own loudest channel in each half-second,
// before any fold or mix.
class SoundProfile {
public:
    SoundProfile(int sourceChannels, int inputChannels, int mp3Channels, int inputRate, int outputRate);

    // `frames` interleaved frames of the source's `sourceChannels` samples
    // (full scale ±1), and the same frames as handed to the encoder:
    // `inputChannels` full-scale 32-bit samples.
    void add(const float* source, const int* pcm, long frames);
    // Closes the last, shorter segment; call after the last block.
    void finish();

    long frames() const { return frames_; }
    int inputRate() const { return inputRate_; }
    int outputRate() const { return outputRate_; }
    int mp3Channels() const { return mp3Channels_; }
    // Frames of input per segment.
    long segmentFrames() const { return segmentFrames_; }
    // Mean square (full scale = 1) of each segment, per MP3 channel.
    const std::vector<std::array<double, 2>>& segments() const { return meanSquares_; }
    // Mean square of the source's loudest channel in each segment.
    const std::vector<double>& sourceSegments() const { return sourceMeanSquares_; }
    // From this mean square on, a segment sounds: judged against the
    // source's own level (its loudest segment), once every frame is added.
    double soundingMeanSquare() const;

private:
    int sourceChannels_;
    int inputChannels_;
    int mp3Channels_;
    int inputRate_;
    int outputRate_;
    long segmentFrames_;
    long frames_ = 0;
    long inSegment_ = 0;
    std::array<double, 2> sum_{0.0, 0.0};
    std::vector<double> sourceSum_;
    std::vector<std::array<double, 2>> meanSquares_;
    std::vector<double> sourceMeanSquares_;
};

// Where the sound handed to the encoder is silent while the source sounds
// (only a channel the fold leaves out, the low-frequency one, has sound; or
// two channels cancel out in a mono mix).
struct Silenced {
    std::vector<double> at;    // the start of each such half-second, in seconds
    std::size_t sounding = 0;  // half-seconds where the source sounds
    // Nothing of the source's sound reaches the encoder.
    bool throughout() const { return !at.empty() && at.size() == sounding; }
};
Silenced silencedSegments(const SoundProfile& sound);

} // namespace enc
