// libmp3lame behind a small class: CBR MPEG-1 Layer III, every call capped
// to what its output buffer can take, every return code kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct lame_global_struct;

namespace enc {

// The output rate for an input rate: the input's own when it is an MPEG-1
// rate, otherwise the next one above it (48 kHz at the most); the library
// resamples.
int mp3SampleRate(int inputRate);

class LameEncoder {
public:
    struct Settings {
        int channels = 2; // of the samples handed over: 1 or 2
        int inputRate = 44100;
        int kbps = 128;
        bool mono = false; // mix two channels into a mono MP3
        bool crc = false;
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
    // Encodes what the library still holds; call once, after the last block.
    bool flush(const Sink& sink, std::string& error);
    // The information frame (exact length, delay and padding for players),
    // to be written over the first frame; empty when the frame size leaves
    // no room for it. Only after flush().
    std::vector<unsigned char> infoFrame() const;

    int outputRate() const { return outputRate_; }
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
};

} // namespace enc
