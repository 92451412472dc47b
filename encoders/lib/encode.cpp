#include "encode.h"

#include "completeness.h"
#include "safeoutput.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace enc {
namespace {

constexpr std::array<int, 14> kBitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBlockFrames = 8192;

// libmp3lame keeps a few process-wide tables that it fills on first use.
std::mutex lameSetupMutex;

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct LameCloser {
    void operator()(lame_global_flags* l) const { lame_close(l); }
};

// Keep MPEG-1 whenever the input's rate is one of its rates; otherwise let the
// library resample to the nearest MPEG-1 rate above it (or 48 kHz).
int outputSampleRate(int inputRate)
{
    for (int rate : {32000, 44100, 48000}) {
        if (inputRate <= rate)
            return rate;
    }
    return 48000;
}

// Coefficients that fold N > 2 channels into stereo. The first two channels
// are front left and right, the third the centre (both sides); with six or
// more channels the fourth is the low-frequency channel, left out; any other
// channel goes alternately left and right. Each side is scaled so that the
// sum of its gains is one, which can never clip.
std::vector<std::array<float, 2>> stereoFold(int channels)
{
    std::vector<std::array<float, 2>> gains(static_cast<std::size_t>(channels), {0.0f, 0.0f});
    constexpr float side = 0.7071f;
    bool toLeft = true;
    for (int c = 0; c < channels; ++c) {
        auto& g = gains[static_cast<std::size_t>(c)];
        if (c == 0) {
            g = {1.0f, 0.0f};
        } else if (c == 1) {
            g = {0.0f, 1.0f};
        } else if (c == 2) {
            g = {side, side};
        } else if (c == 3 && channels >= 6) {
            g = {0.0f, 0.0f};
        } else {
            g = toLeft ? std::array<float, 2>{side, 0.0f} : std::array<float, 2>{0.0f, side};
            toLeft = !toLeft;
        }
    }
    float sum[2] = {0.0f, 0.0f};
    for (const auto& g : gains) {
        sum[0] += g[0];
        sum[1] += g[1];
    }
    for (auto& g : gains) {
        g[0] /= sum[0];
        g[1] /= sum[1];
    }
    return gains;
}

void fold(const std::vector<std::array<float, 2>>& gains, const int* in, sf_count_t frames, int* out)
{
    const std::size_t channels = gains.size();
    for (sf_count_t f = 0; f < frames; ++f) {
        double l = 0.0, r = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            l += gains[c][0] * static_cast<double>(in[c]);
            r += gains[c][1] * static_cast<double>(in[c]);
        }
        out[0] = static_cast<int>(std::lround(l));
        out[1] = static_cast<int>(std::lround(r));
        in += channels;
        out += 2;
    }
}

} // namespace

bool isValidBitrate(int kbps)
{
    return std::find(kBitrates.begin(), kBitrates.end(), kbps) != kBitrates.end();
}

std::string bitrateList(long factor)
{
    std::string list;
    for (int rate : kBitrates)
        list += (list.empty() ? "" : ", ") + std::to_string(rate * factor);
    return list;
}

std::string encodeFile(const std::string& input, const std::string& output, const EncodeSettings& settings)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sound(sf_open(input.c_str(), SFM_READ, &info));
    if (!sound)
        return std::string("fichier son illisible (") + sf_strerror(nullptr) + ")";
    if (info.channels < 1 || info.samplerate < 1)
        return "format audio non pris en charge";
    if (info.frames <= 0)
        return "le fichier ne contient aucun son";
    if (soundDataCutShort(input))
        return "fichier son tronqué (il contient moins de son que son en-tête n'en annonce)";

    const int lameChannels = info.channels == 1 ? 1 : 2;
    std::unique_ptr<lame_global_flags, LameCloser> lame;
    {
        std::lock_guard lock(lameSetupMutex);
        lame.reset(lame_init());
        if (!lame)
            return "mémoire insuffisante pour l'encodeur";
        lame_set_num_channels(lame.get(), lameChannels);
        lame_set_in_samplerate(lame.get(), info.samplerate);
        lame_set_out_samplerate(lame.get(), outputSampleRate(info.samplerate));
        lame_set_VBR(lame.get(), vbr_off);
        lame_set_brate(lame.get(), settings.kbps);
        if (settings.mono)
            lame_set_mode(lame.get(), MONO);
        lame_set_error_protection(lame.get(), settings.crc ? 1 : 0);
        lame_set_bWriteVbrTag(lame.get(), 1);
        lame_set_write_id3tag_automatic(lame.get(), 0);
        if (lame_init_params(lame.get()) < 0)
            return "réglages d'encodage refusés par la bibliothèque MP3";
    }

    std::string error;
    auto out = SafeOutput::create(output, error);
    if (!out)
        return error;

    // Samples are read as 32-bit integers (full scale), which keeps 24-bit
    // input exact; float input beyond full scale is clipped, not wrapped.
    sf_command(sound.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto gains = info.channels > 2 ? stereoFold(info.channels) : std::vector<std::array<float, 2>>{};
    std::vector<int> block(static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(info.channels));
    std::vector<int> stereo(info.channels > 2 ? kBlockFrames * 2 : 0);
    std::vector<unsigned char> mp3(kBlockFrames * 5 / 4 + 7200);

    sf_count_t total = 0;
    sf_count_t got;
    while ((got = sf_readf_int(sound.get(), block.data(), kBlockFrames)) > 0) {
        total += got;
        const int frames = static_cast<int>(got);
        int bytes;
        if (lameChannels == 1) {
            bytes = lame_encode_buffer_int(lame.get(), block.data(), block.data(), frames, mp3.data(),
                                           static_cast<int>(mp3.size()));
        } else {
            const int* pcm = block.data();
            if (info.channels > 2) {
                fold(gains, block.data(), got, stereo.data());
                pcm = stereo.data();
            }
            bytes = lame_encode_buffer_interleaved_int(lame.get(), pcm, frames, mp3.data(),
                                                       static_cast<int>(mp3.size()));
        }
        if (bytes < 0)
            return "échec de l'encodage MP3";
        if (!out->append(mp3.data(), static_cast<std::size_t>(bytes), error))
            return error;
    }
    if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
        return std::string("erreur de lecture (") + sf_strerror(sound.get()) + ")";
    if (total < info.frames)
        return "fichier son tronqué";

    const int tail = lame_encode_flush(lame.get(), mp3.data(), static_cast<int>(mp3.size()));
    if (tail < 0)
        return "échec de l'encodage MP3";
    if (!out->append(mp3.data(), static_cast<std::size_t>(tail), error))
        return error;

    // The library reserved the first frame for the information tag.
    const std::size_t tagSize = lame_get_lametag_frame(lame.get(), mp3.data(), mp3.size());
    if (tagSize > mp3.size())
        return "échec de l'encodage MP3";
    if (tagSize > 0 && !out->overwriteAt(0, mp3.data(), tagSize, error))
        return error;

    if (!out->commit(error))
        return error;
    return {};
}

} // namespace enc
