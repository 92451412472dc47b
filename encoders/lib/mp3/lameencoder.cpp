#include "lameencoder.h"

#include "id3.h"
#include "mp3frames.h"
#include "mp3headwriter.h"

#include <lame/lame.h>
#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

namespace enc {
namespace {

// libmp3lame fills a few process-wide tables on first use.
std::mutex setupMutex;

// The library's worst case beyond the frames of one call: what it may still
// hold from earlier calls (its documented 7200-byte margin).
constexpr std::size_t kMargin = 7200;
constexpr std::size_t kBufferSize = 64 * 1024 + kMargin;
// Below a dozen hertz the library miscounts its delay and padding, and its
// flush outgrows any buffer sized as it documents (from 1 Hz, 680 kB):
// refused with a margin.
constexpr int kLowestInputRate = 100;

// libmp3lame's code for a failure to allocate.
constexpr int kLameOutOfMemory = -2;

// libmp3lame does not check every allocation of its set-up: a null pointer
// where memory ran out (a limit on the address space) crashes it. Its set-up
// takes about half a MiB; it begins only where this much more is free (the
// other threads' blocks of sound, a few MiB each, included), and is refused
// as out of memory otherwise.
constexpr std::size_t kSetUpRoom = std::size_t{32} << 20;

bool roomForSetUp()
{
    void* const room = ::mmap(nullptr, kSetUpRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, kSetUpRoom);
    return true;
}

Error encoderFailed(int code)
{
    return Error(Error::Kind::EncoderFailed).withCode(code);
}

} // namespace

namespace {

struct Rate {
    int hz;
    int version; // 1, 2 or 25
    int maxKbps;
};
// libmp3lame caps MPEG-2.5 at 64 kbit/s, below the 160 of the standard.
constexpr Rate kRates[] = {{8000, 25, 64},  {11025, 25, 64}, {12000, 25, 64}, {16000, 2, 160}, {22050, 2, 160},
                           {24000, 2, 160}, {32000, 1, 320}, {44100, 1, 320}, {48000, 1, 320}};

// A fresh encoder for `channels` channels at `inputRate`, CBR at `kbps`,
// or the library's own VBR at `quality`.
LameHandle newLame(int inputRate, int kbps, int channels, bool mono, std::optional<float> quality = {})
{
    LameHandle lame(lame_init());
    if (!lame)
        return nullptr;
    lame_set_num_channels(lame.get(), channels);
    lame_set_in_samplerate(lame.get(), inputRate);
    if (quality) {
        lame_set_VBR(lame.get(), vbr_mtrh);
        lame_set_VBR_quality(lame.get(), *quality);
    } else {
        lame_set_VBR(lame.get(), vbr_off);
        lame_set_brate(lame.get(), kbps);
    }
    if (mono)
        lame_set_mode(lame.get(), MONO);
    return lame;
}

// Stereo at 32 kbit/s sounds better at 12 kHz than at the library's
// 16 kHz: measured on music and speech from 16 to 48 kHz, 0.2 to 0.6 dB more
// signal-to-noise ratio from 200 Hz to 8 kHz, for 0.16 kHz less bandwidth.
constexpr int kStereo32Rate = 12000;

// The MP3's rate (LameEncoder::create()); the caller holds setupMutex.
int chooseRate(int inputRate, int kbps, int channels, bool mono)
{
    int own = 0;
    if (const LameHandle probe = newLame(inputRate, kbps, channels, mono)) {
        const bool kept = lame_init_params(probe.get()) >= 0 && lame_get_brate(probe.get()) == kbps;
        own = lame_get_out_samplerate(probe.get());
        if (kept)
            return kbps == 32 && channels == 2 && !mono && own > kStereo32Rate ? kStereo32Rate : own;
    }
    for (const Rate& r : kRates) {
        if (r.hz >= own && kbps <= r.maxKbps)
            return r.hz;
    }
    return kRates[std::size(kRates) - 1].hz;
}

// The MPEG version of an MP3 rate.
int versionOf(int rate)
{
    for (const Rate& r : kRates) {
        if (r.hz == rate)
            return r.version;
    }
    return 1;
}

// The bitrate of the frame the library reserves for the information frame
// in VBR, whatever the frames of sound: 128 kbit/s in MPEG-1, 64 in MPEG-2,
// 32 in MPEG-2.5.
constexpr int vbrInfoKbps(int version)
{
    return version == 1 ? 128 : version == 2 ? 64 : 32;
}

// Bytes of a frame at `kbps` (no padding).
int frameBytes(int version, int kbps, int rate)
{
    return (version == 1 ? 144 : 72) * kbps * 1000 / rate;
}

// Whether a frame at `kbps` holds the information frame, as the library
// decides it: its header, CRC and side information, then the 156 bytes of
// the information itself.
bool holdsInfoFrame(int version, int kbps, int rate, bool mono, bool crc)
{
    FrameHeader header;
    header.version = version;
    header.mono = mono;
    header.crc = crc;
    return frameBytes(version, kbps, rate) >= static_cast<int>(mainDataOffset(header)) + 156;
}

// The information frame the library makes for the settings of `lame` at
// `kbps`, a larger bitrate: a second encoder, its rate, mode and low-pass
// those of `lame`, that encodes one frame of silence. Empty on failure.
std::vector<unsigned char> infoFrameAt(lame_global_flags* lame, int kbps, const LameEncoder::Settings& s)
{
    std::vector<unsigned char> frame;
    const LameHandle owned = newLame(s.inputRate, kbps, s.channels, false);
    lame_global_flags* const model = owned.get();
    if (!model)
        return frame;
    lame_set_out_samplerate(model, lame_get_out_samplerate(lame));
    lame_set_mode(model, lame_get_mode(lame));
    lame_set_lowpassfreq(model, lame_get_lowpassfreq(lame));
    lame_set_error_protection(model, lame_get_error_protection(lame));
    lame_set_bWriteVbrTag(model, 1);
    lame_set_write_id3tag_automatic(model, 0);
    if (lame_init_params(model) >= 0 && lame_get_out_samplerate(model) == lame_get_out_samplerate(lame) &&
        lame_get_lowpassfreq(model) == lame_get_lowpassfreq(lame)) {
        std::vector<int> silence(static_cast<std::size_t>(lame_get_framesize(model) * s.channels), 0);
        std::vector<unsigned char> out(kBufferSize);
        const int size = static_cast<int>(out.size());
        const int frames = lame_get_framesize(model);
        if ((s.channels == 1 ? lame_encode_buffer_int(model, silence.data(), silence.data(), frames, out.data(), size)
                             : lame_encode_buffer_interleaved_int(model, silence.data(), frames, out.data(), size)) >= 0 &&
            lame_encode_flush(model, out.data(), size) >= 0) {
            const std::size_t made = lame_get_lametag_frame(model, out.data(), out.size());
            if (made <= out.size())
                frame.assign(out.begin(), out.begin() + static_cast<long>(made));
        }
    }
    return frame;
}

// What the library chooses for a VBR quality and the source's rate (0 when
// it refuses); the caller holds setupMutex.
struct VbrChoice {
    int rate = 0;
    int lowpass = 0;
};
VbrChoice vbrChoice(const LameEncoder::Settings& s)
{
    const LameHandle probe = newLame(s.inputRate, s.kbps, s.channels, s.mono, s.quality);
    if (!probe || lame_init_params(probe.get()) < 0)
        return {};
    return {lame_get_out_samplerate(probe.get()), lame_get_lowpassfreq(probe.get())};
}

} // namespace

Result<int> LameEncoder::outputRateFor(const Settings& s)
{
    if (s.inputRate < kLowestInputRate)
        return Error(Error::Kind::RateTooLow).withExpected(kLowestInputRate).withRate(s.inputRate);
    std::lock_guard lock(setupMutex);
    if (!s.quality)
        return chooseRate(s.inputRate, s.kbps, s.channels, s.mono);
    const VbrChoice own = vbrChoice(s);
    if (own.rate <= 0)
        return Error(Error::Kind::SettingsRefused).withCount(0).withRate(s.inputRate);
    return own.rate;
}

int LameEncoder::lowpassFor(const Settings& s)
{
    if (!s.quality)
        return 0;
    std::lock_guard lock(setupMutex);
    return vbrChoice(s).lowpass;
}

Result<std::unique_ptr<LameEncoder>> LameEncoder::create(const Settings& s)
{
    if (s.inputRate < kLowestInputRate)
        return Error(Error::Kind::RateTooLow).withExpected(kLowestInputRate).withRate(s.inputRate);
    std::lock_guard lock(setupMutex);
    if (!roomForSetUp())
        return Error(Error::Kind::OutOfMemory);
    // In VBR, no rate named, the library's own (no encoder set up twice).
    const int chosenRate = s.outputRate > 0 ? s.outputRate : s.quality ? 0 : chooseRate(s.inputRate, s.kbps, s.channels, s.mono);
    LameHandle owned = newLame(s.inputRate, s.kbps, s.channels, s.mono, s.quality);
    lame_global_flags* const lame = owned.get();
    if (!lame)
        return encoderFailed(kLameOutOfMemory);
    lame_set_out_samplerate(lame, chosenRate);
    if (s.lowpass != 0)
        lame_set_lowpassfreq(lame, s.lowpass);
    lame_set_error_protection(lame, s.crc ? 1 : 0);
    lame_set_bWriteVbrTag(lame, 1);
    // The tag is written by the caller, before the frames.
    lame_set_write_id3tag_automatic(lame, 0);
    setId3Tags(lame, s.tags);
    // The library would rather change a rate than refuse it: what it took
    // must be what was asked.
    if (lame_init_params(lame) < 0 || (chosenRate > 0 && lame_get_out_samplerate(lame) != chosenRate)
        || (!s.quality && lame_get_brate(lame) != s.kbps))
        return Error(Error::Kind::SettingsRefused).withCount(s.quality ? 0 : s.kbps).withRate(chosenRate);
    const int outputRate = lame_get_out_samplerate(lame);
    std::unique_ptr<LameEncoder> encoder(new LameEncoder(std::move(owned), s.channels, outputRate, s.quality ? 0 : s.kbps));
    // Where a frame of the bitrate is too small for the information frame,
    // the library leaves it out: it goes into a frame of the smallest
    // bitrate that holds it, so that players still get the exact length.
    // In VBR the library reserves a frame large enough.
    const int version = versionOf(outputRate);
    const bool mono = encoder->outputChannels() == 1;
    if (!s.quality && !holdsInfoFrame(version, s.kbps, outputRate, mono, s.crc)) {
        for (const int kbps : layer3Bitrates(version)) {
            if (kbps > s.kbps && holdsInfoFrame(version, kbps, outputRate, mono, s.crc)) {
                encoder->infoModel_ = infoFrameAt(lame, kbps, s);
                break;
            }
        }
        if (encoder->infoModel_.empty())
            return Error(Error::Kind::InfoFrameImpossible);
    }
    encoder->id3v2Tag_ = enc::id3v2Tag(lame);
    encoder->maxFramesPerCall_ = lame_get_maximum_number_of_samples(lame, kBufferSize - kMargin);
    if (encoder->maxFramesPerCall_ <= 0)
        return Error(Error::Kind::SettingsRefused);
    return encoder;
}

void LameCloser::operator()(lame_global_struct* lame) const
{
    lame_close(lame);
}

LameEncoder::LameEncoder(LameHandle lame, int channels, int outputRate, int kbps)
    : lame_(std::move(lame)), channels_(channels), outputRate_(outputRate), kbps_(kbps), buffer_(kBufferSize)
{
}

LameEncoder::~LameEncoder() = default;

Status LameEncoder::deliver(int bytes, const Sink& sink)
{
    if (bytes < 0)
        return encoderFailed(bytes);
    const auto size = static_cast<std::size_t>(bytes);
    if (!infoModel_.empty()) {
        bytesOut_ += size;
        musicCrc_ = crc16(musicCrc_, buffer_.data(), size);
    }
    if (bytes == 0)
        return {};
    return sink(buffer_.data(), size);
}

Status LameEncoder::encode(const int* pcm, long frames, const Sink& sink)
{
    const int size = static_cast<int>(buffer_.size());
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long>(frames, maxFramesPerCall_));
        int bytes;
        if (channels_ == 1)
            bytes = lame_encode_buffer_int(lame_.get(), pcm, pcm, n, buffer_.data(), size);
        else
            bytes = lame_encode_buffer_interleaved_int(lame_.get(), pcm, n, buffer_.data(), size);
        if (Status delivered = deliver(bytes, sink); !delivered)
            return delivered;
        pcm += static_cast<long>(n) * channels_;
        frames -= n;
    }
    return {};
}

Result<long> LameEncoder::encodeUntil(const int* pcm, long frames, long target, const Sink& sink)
{
    // One frame's worth of samples completes at most one frame: the count
    // cannot overshoot.
    const long step = frameSamples();
    long used = 0;
    while (frameCount() < target) {
        if (frames - used < step)
            return Error(Error::Kind::BlockShortOfSound);
        if (Status encoded = encode(pcm + used * channels_, step, sink); !encoded)
            return encoded.error();
        used += step;
    }
    return used;
}

Status LameEncoder::flush(const Sink& sink)
{
    return deliver(lame_encode_flush(lame_.get(), buffer_.data(), static_cast<int>(buffer_.size())), sink);
}

Status LameEncoder::flushNoGap(const Sink& sink)
{
    return deliver(lame_encode_flush_nogap(lame_.get(), buffer_.data(), static_cast<int>(buffer_.size())), sink);
}

std::vector<unsigned char> LameEncoder::infoFrame() const
{
    if (!infoModel_.empty()) {
        JoinedStream stream;
        stream.frames = frameCount();
        stream.bytes = infoModel_.size() + bytesOut_;
        stream.musicCrc = musicCrc_;
        stream.delay = encoderDelay();
        stream.padding = encoderPadding();
        stream.kbps = kbps_;
        for (long f = 0; f < stream.frames; ++f)
            stream.seek.add(kbps_);
        return joinedInfoFrame(infoModel_, stream);
    }
    std::vector<unsigned char> frame(buffer_.size());
    const std::size_t size = lame_get_lametag_frame(lame_.get(), frame.data(), frame.size());
    frame.resize(size <= frame.size() ? size : 0);
    return frame;
}

std::size_t LameEncoder::reservedInfoBytes() const
{
    if (!infoModel_.empty())
        return 0;
    const int version = versionOf(outputRate_);
    return static_cast<std::size_t>(frameBytes(version, variable() ? vbrInfoKbps(version) : kbps_, outputRate_));
}

int LameEncoder::outputChannels() const
{
    return lame_get_num_channels(lame_.get()) == 2 && lame_get_mode(lame_.get()) != MONO ? 2 : 1;
}

int LameEncoder::frameSamples() const
{
    return lame_get_framesize(lame_.get());
}

int LameEncoder::paddingPeriod() const
{
    // In VBR the library pads no frame.
    return variable() ? 1 : enc::paddingPeriod(frameSamples(), kbps_, outputRate_);
}

int LameEncoder::encoderDelay() const
{
    return lame_get_encoder_delay(lame_.get());
}

int LameEncoder::encoderPadding() const
{
    return lame_get_encoder_padding(lame_.get());
}

long LameEncoder::frameCount() const
{
    return lame_get_frameNum(lame_.get());
}

} // namespace enc
