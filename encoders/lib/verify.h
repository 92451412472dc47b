// Checks of a finished MP3 against the sound that went into it, before the
// MP3 is put in place (and before a source may be deleted).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace enc {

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
