// libmp3lame behind a small class: CBR MPEG Layer III, every call capped
// to what its output buffer can take, every return code kept.
#pragma once

#include "tags.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct lame_global_struct;

namespace enc {

// The output rate for an input rate, a bitrate, the MP3's channels and its
// CRC. MPEG-1 (32, 44.1, 48 kHz) has every bitrate, MPEG-2 (16, 22.05,
// 24 kHz) 32 to 160 kbit/s and, in libmp3lame, MPEG-2.5 (8, 11.025, 12 kHz)
// 32 to 64 kbit/s. The rate is the lowest of these, at or above the input's,
// that has the bitrate (48 kHz at the most): an input at one of them keeps
// it whenever it can. When a frame at that rate is too small to hold the
// information frame (low bitrates at high rates), the rate is the highest
// one below it where a frame holds it, so that players still get the exact
// length; what is lost above half that rate is what the library's own
// low-pass filter removes at such bitrates anyway.
int mp3SampleRate(int inputRate, int kbps, int mp3Channels, bool crc);

class LameEncoder {
public:
    struct Settings {
        int channels = 2; // of the samples handed over: 1 or 2
        int inputRate = 44100;
        int kbps = 128;
        bool mono = false; // mix two channels into a mono MP3
        bool crc = false;
        SoundTags tags;    // carried into an ID3v2 tag; none when empty
    };
    // Takes the bytes produced; false (with `error` set) stops the encoding.
    using Sink = std::function<bool(const unsigned char* data, std::size_t size, std::string& error)>;

    // On failure returns null and sets `error` (French).
    static std::unique_ptr<LameEncoder> create(const Settings& settings, std::string& error);
    ~LameEncoder();

    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    // Encodes `frames` interleaved frames of full-scale 32-bit samples.
    bool encode(const int* pcm, long frames, const Sink& sink, std::string& error);
    // Encodes `frames` frames by one MP3 frame's worth of samples at a time
    // until the encoder has made `target` MP3 frames (frameCount()), and says
    // in `used` how many it took; fails when they run out first.
    bool encodeUntil(const int* pcm, long frames, long target, long& used, const Sink& sink, std::string& error);
    // Encodes what the library still holds; call once, after the last block.
    bool flush(const Sink& sink, std::string& error);
    // Puts out the frames made so far, complete, and leaves the bit
    // reservoir empty: the next frame refers to none before it. The samples
    // the encoder holds for its next frames stay; encoding may go on.
    bool flushNoGap(const Sink& sink, std::string& error);
    // The ID3v2 tag to write before the first frame; empty without tags.
    const std::vector<unsigned char>& id3v2Tag() const { return id3v2Tag_; }
    // The information frame (exact length, delay and padding for players),
    // to be written over the first frame (right after the ID3v2 tag); empty
    // when the frame size leaves no room for it. Only after flush().
    std::vector<unsigned char> infoFrame() const;

    int outputRate() const { return outputRate_; }
    // Samples per channel in one MP3 frame: 1152 (MPEG-1) or 576.
    int frameSamples() const;
    // Channels of the samples handed over.
    int inputChannels() const { return channels_; }
    int outputChannels() const;
    // Samples the encoder adds before and after the sound, at the output rate.
    int encoderDelay() const;
    int encoderPadding() const;
    // MP3 frames of sound written so far (the information frame apart).
    long frameCount() const;

private:
    LameEncoder(lame_global_struct* lame, int channels, int outputRate);
    bool deliver(int bytes, const Sink& sink, std::string& error);

    lame_global_struct* lame_;
    int channels_;
    int outputRate_;
    int maxFramesPerCall_ = 0;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> id3v2Tag_;
};

} // namespace enc
