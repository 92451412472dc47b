// libmp3lame behind a small class: MPEG Layer III at a constant bitrate or
// the library's own variable one, every call capped to what its output
// buffer can take, every return code kept.
#pragma once

#include "cli/error.h"
#include "input/tags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lame_global_struct;

namespace enc {

// A libmp3lame encoder's handle, owned.
struct LameCloser {
    void operator()(lame_global_struct* lame) const;
};
using LameHandle = std::unique_ptr<lame_global_struct, LameCloser>;

class LameEncoder {
public:
    struct Settings {
        int channels = 2; // of the samples handed over: 1 or 2
        int inputRate = 44100;
        int outputRate = 0; // the MP3's rate; 0: outputRateFor() this
        int kbps = 128;
        // VBR at this quality (0, the best, to 9; `vbr_mtrh`), in place of
        // `kbps`: the rate and low-pass filter the library's own for it.
        std::optional<float> quality;
        // The library's low-pass filter (Hz; -1 none) where the sound was
        // taken to `outputRate` before: lowpassFor(); 0 its own for the rate.
        int lowpass = 0;
        bool mono = false; // mix two channels into a mono MP3
        bool crc = false;
        SoundTags tags;    // carried into an ID3v2 tag; none when empty
    };
    // Takes the bytes produced; a failure stops the encoding.
    using Sink = std::function<Status(const unsigned char* data, std::size_t size)>;

    // The MP3's rate is
    // libmp3lame's own choice for the bitrate and channels handed over (and
    // `mono`), as `lame -b N` makes it (which, at low bitrates, lowers the
    // rate to where its low-pass filter leaves what the bitrate can carry);
    // stereo at 32 kbit/s from a higher rate at 12 kHz, which sounds a
    // little better. Where the MPEG version of that rate lacks the bitrate
    // (the library would lower the bitrate instead), the lowest rate above
    // it that has it: MPEG-1 (32, 44.1, 48 kHz) has every bitrate, MPEG-2
    // (16, 22.05, 24 kHz) up to 160 kbit/s, MPEG-2.5 (8, 11.025, 12 kHz) in
    // libmp3lame up to 64. The low-pass filter is the library's own.
    static Result<std::unique_ptr<LameEncoder>> create(const Settings& settings);
    // That rate, for the settings' input rate.
    static Result<int> outputRateFor(const Settings& settings);
    // The low-pass filter the library chooses with that rate where it
    // resamples the sound itself: in VBR not the one it would choose for the
    // rate named (at -V 7 and 9, none but its resampler's); 0 in CBR.
    static int lowpassFor(const Settings& settings);
    ~LameEncoder();

    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    // Encodes `frames` interleaved frames of full-scale 32-bit samples.
    Status encode(const int* pcm, long frames, const Sink& sink);
    // Encodes `frames` frames by one MP3 frame's worth of samples at a time
    // until the encoder has made `target` MP3 frames (frameCount()); returns
    // how many it took, and fails when they run out first.
    Result<long> encodeUntil(const int* pcm, long frames, long target, const Sink& sink);
    // Encodes what the library still holds; call once, after the last block.
    Status flush(const Sink& sink);
    // Puts out the frames made so far, complete, and leaves the bit
    // reservoir empty: the next frame refers to none before it. The samples
    // the encoder holds for its next frames stay; encoding may go on.
    Status flushNoGap(const Sink& sink);
    // The ID3v2 tag to write before the first frame; empty without tags.
    const std::vector<unsigned char>& id3v2Tag() const { return id3v2Tag_; }
    // The information frame (exact length, delay and padding for players),
    // to be written over the first frame (right after the ID3v2 tag). The
    // library reserves that frame itself, as the first frame it puts out,
    // when a frame of the bitrate holds it (in VBR, always); otherwise the
    // frame is larger, of the smallest bitrate that holds it (same MPEG
    // version, rate, mode and CRC), and infoFramePlace() must be written
    // before the first frame. Only complete after flush().
    std::vector<unsigned char> infoFrame() const;
    // What to write before the first frame the library puts out: the place
    // of an information frame it does not reserve itself; empty when it does.
    const std::vector<unsigned char>& infoFramePlace() const { return infoModel_; }
    // The bytes of the information frame the library reserves at the start
    // of what it puts out; 0 when it reserves none.
    std::size_t reservedInfoBytes() const;

    int outputRate() const { return outputRate_; }
    // Whether the frames' bitrates vary (Settings::quality).
    bool variable() const { return kbps_ == 0; }
    // Samples per channel in one MP3 frame: 1152 (MPEG-1) or 576.
    int frameSamples() const;
    // Channels of the samples handed over.
    int inputChannels() const { return channels_; }
    int outputChannels() const;
    // Frames after which the library's padding repeats (paddingPeriod(),
    // mp3frames.h): it counts from its own first frame, so two encoders pad
    // the same frames of a sound only when they started a multiple of this
    // many frames apart.
    int paddingPeriod() const;
    // Samples the encoder adds before and after the sound, at the output rate.
    int encoderDelay() const;
    int encoderPadding() const;
    // MP3 frames of sound written so far (the information frame apart).
    long frameCount() const;

private:
    LameEncoder(LameHandle lame, int channels, int outputRate, int kbps);
    Status deliver(int bytes, const Sink& sink);

    LameHandle lame_;
    int channels_;
    int outputRate_;
    int kbps_; // 0 in VBR
    // The information frame of a larger frame, made by the library for the
    // same settings at the smallest bitrate that holds it, when a frame of
    // the bitrate asked does not; then what was put out, for its fields.
    std::vector<unsigned char> infoModel_;
    std::uint64_t bytesOut_ = 0;
    std::uint16_t musicCrc_ = 0;
    int maxFramesPerCall_ = 0;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> id3v2Tag_;
};

} // namespace enc
