#include "lameencoder.h"

#include "id3.h"
#include "mp3frames.h"

#include <lame/lame.h>

#include <algorithm>
#include <iterator>
#include <mutex>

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

std::string libraryError(int code)
{
    switch (code) {
    case -1:
        return "échec de l'encodage MP3 (tampon de sortie trop petit)";
    case -2:
        return "mémoire insuffisante pour l'encodeur";
    case -3:
        return "échec de l'encodage MP3 (encodeur non initialisé)";
    case -4:
        return "échec de l'encodage MP3 (erreur du modèle psychoacoustique)";
    default:
        return "échec de l'encodage MP3 (code " + std::to_string(code) + ")";
    }
}

} // namespace

int mp3SampleRate(int inputRate, int kbps, int mp3Channels, bool crc)
{
    struct Rate {
        int hz;
        int version; // 1, 2 or 25
        int maxKbps;
    };
    // libmp3lame caps MPEG-2.5 at 64 kbit/s, below the 160 of the standard.
    static constexpr Rate kRates[] = {{8000, 25, 64},   {11025, 25, 64},  {12000, 25, 64},
                                      {16000, 2, 160},  {22050, 2, 160},  {24000, 2, 160},
                                      {32000, 1, 320},  {44100, 1, 320},  {48000, 1, 320}};
    // Whether a frame has room for the information frame, as the library
    // decides it: the frame's size against its header, side information
    // (and CRC) and the 156 bytes of the information itself.
    const auto holdsInfoFrame = [&](const Rate& r) {
        const int frameBytes = (r.version == 1 ? 144 : 72) * kbps * 1000 / r.hz;
        FrameHeader header;
        header.version = r.version;
        header.mono = mp3Channels == 1;
        return frameBytes >= 4 + sideInfoBytes(header) + (crc ? 2 : 0) + 156;
    };
    constexpr int kCount = static_cast<int>(std::size(kRates));
    int chosen = kCount - 1;
    for (int i = 0; i < kCount; ++i) {
        if (kbps <= kRates[i].maxKbps && inputRate <= kRates[i].hz) {
            chosen = i;
            break;
        }
    }
    if (!holdsInfoFrame(kRates[chosen])) {
        for (int i = chosen - 1; i >= 0; --i) {
            if (kbps <= kRates[i].maxKbps && holdsInfoFrame(kRates[i]))
                return kRates[i].hz;
        }
    }
    return kRates[chosen].hz;
}

std::unique_ptr<LameEncoder> LameEncoder::create(const Settings& s, std::string& error)
{
    if (s.inputRate < kLowestInputRate) {
        error = "fréquence d'échantillonnage de " + std::to_string(s.inputRate) + " Hz trop basse pour un MP3 (" +
                std::to_string(kLowestInputRate) + " Hz au moins)";
        return nullptr;
    }
    std::lock_guard lock(setupMutex);
    lame_global_flags* lame = lame_init();
    if (!lame) {
        error = "mémoire insuffisante pour l'encodeur";
        return nullptr;
    }
    const int outputRate = mp3SampleRate(s.inputRate, s.kbps, s.mono ? 1 : s.channels, s.crc);
    lame_set_num_channels(lame, s.channels);
    lame_set_in_samplerate(lame, s.inputRate);
    lame_set_out_samplerate(lame, outputRate);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, s.kbps);
    if (s.mono)
        lame_set_mode(lame, MONO);
    lame_set_error_protection(lame, s.crc ? 1 : 0);
    lame_set_bWriteVbrTag(lame, 1);
    // The tag is written by the caller, before the frames.
    lame_set_write_id3tag_automatic(lame, 0);
    setId3Tags(lame, s.tags);
    // The library would rather change a rate than refuse it: what it took
    // must be what was asked.
    if (lame_init_params(lame) < 0 || lame_get_brate(lame) != s.kbps || lame_get_out_samplerate(lame) != outputRate) {
        lame_close(lame);
        error = "réglages d'encodage refusés par la bibliothèque MP3 (" + std::to_string(s.kbps) + " kbit/s à " +
                std::to_string(outputRate) + " Hz)";
        return nullptr;
    }
    std::unique_ptr<LameEncoder> encoder(new LameEncoder(lame, s.channels, outputRate));
    encoder->id3v2Tag_ = enc::id3v2Tag(lame);
    encoder->maxFramesPerCall_ = lame_get_maximum_number_of_samples(lame, kBufferSize - kMargin);
    if (encoder->maxFramesPerCall_ <= 0) {
        error = "réglages d'encodage refusés par la bibliothèque MP3";
        return nullptr;
    }
    return encoder;
}

LameEncoder::LameEncoder(lame_global_struct* lame, int channels, int outputRate)
    : lame_(lame), channels_(channels), outputRate_(outputRate), buffer_(kBufferSize)
{
}

LameEncoder::~LameEncoder()
{
    lame_close(lame_);
}

bool LameEncoder::deliver(int bytes, const Sink& sink, std::string& error)
{
    if (bytes < 0) {
        error = libraryError(bytes);
        return false;
    }
    return bytes == 0 || sink(buffer_.data(), static_cast<std::size_t>(bytes), error);
}

bool LameEncoder::encode(const int* pcm, long frames, const Sink& sink, std::string& error)
{
    const int size = static_cast<int>(buffer_.size());
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long>(frames, maxFramesPerCall_));
        int bytes;
        if (channels_ == 1)
            bytes = lame_encode_buffer_int(lame_, pcm, pcm, n, buffer_.data(), size);
        else
            bytes = lame_encode_buffer_interleaved_int(lame_, pcm, n, buffer_.data(), size);
        if (!deliver(bytes, sink, error))
            return false;
        pcm += static_cast<long>(n) * channels_;
        frames -= n;
    }
    return true;
}

bool LameEncoder::encodeUntil(const int* pcm, long frames, long target, long& used, const Sink& sink, std::string& error)
{
    // One frame's worth of samples completes at most one frame: the count
    // cannot overshoot.
    const long step = frameSamples();
    used = 0;
    while (frameCount() < target) {
        if (frames - used < step) {
            error = "échec de l'encodage MP3 (son insuffisant pour le bloc)";
            return false;
        }
        if (!encode(pcm + used * channels_, step, sink, error))
            return false;
        used += step;
    }
    return true;
}

bool LameEncoder::flush(const Sink& sink, std::string& error)
{
    return deliver(lame_encode_flush(lame_, buffer_.data(), static_cast<int>(buffer_.size())), sink, error);
}

bool LameEncoder::flushNoGap(const Sink& sink, std::string& error)
{
    return deliver(lame_encode_flush_nogap(lame_, buffer_.data(), static_cast<int>(buffer_.size())), sink, error);
}

std::vector<unsigned char> LameEncoder::infoFrame() const
{
    std::vector<unsigned char> frame(buffer_.size());
    const std::size_t size = lame_get_lametag_frame(lame_, frame.data(), frame.size());
    frame.resize(size <= frame.size() ? size : 0);
    return frame;
}

int LameEncoder::outputChannels() const
{
    return lame_get_num_channels(lame_) == 2 && lame_get_mode(lame_) != MONO ? 2 : 1;
}

int LameEncoder::frameSamples() const
{
    return lame_get_framesize(lame_);
}

int LameEncoder::encoderDelay() const
{
    return lame_get_encoder_delay(lame_);
}

int LameEncoder::encoderPadding() const
{
    return lame_get_encoder_padding(lame_);
}

long LameEncoder::frameCount() const
{
    return lame_get_frameNum(lame_);
}

} // namespace enc
