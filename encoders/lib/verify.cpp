#include "verify.h"

#include "frenchnumber.h"
#include "mp3frames.h"
#include "soundprofile.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace enc {
namespace {

// A decoder's own delay, in samples, on top of the encoder's; players that
// read the information frame make up for both.
constexpr long kDecoderDelay = 529;
// The decoded sound is measured in blocks of this many samples.
constexpr long kBlockSamples = 1152;

// A segment that sounds (kSoundingMeanSquare) must be within 30 dB of it in
// the MP3 (an MP3 loses what lies above its cut-off frequency, never a whole
// half-second of sound).
constexpr double kAllowedLoss = 1e-3; // -30 dB

// The sound's length at the MP3's rate, and how far the resampler may
// round it.
long expectedLength(const SoundProfile& sound, long& tolerance)
{
    if (sound.inputRate() == sound.outputRate()) {
        tolerance = 0;
        return sound.frames();
    }
    const double ratio = static_cast<double>(sound.outputRate()) / sound.inputRate();
    tolerance = static_cast<long>(std::ceil(ratio)) + 1;
    return std::lround(static_cast<double>(sound.frames()) * ratio);
}

std::string seconds(double s)
{
    return decimal(s) + " s";
}

struct HandleCloser {
    void operator()(mpg123_handle* h) const
    {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

std::string checkFrames(int fd, const SoundProfile& sound, const Mp3Facts& facts)
{
    if (facts.audioStart > 0 && id3v2TagSize(fd) != facts.audioStart)
        return "le MP3 relu est abîmé (son étiquette ID3v2 n'est pas celle qui a été écrite)";
    const FrameWalk walk = walkFrames(fd, facts.audioStart);
    if (!walk.clean)
        return "le MP3 relu est abîmé (octets hors des trames MP3 après " + std::to_string(walk.frames) + " trames)";
    if (walk.frames != facts.frames)
        return "le MP3 relu compte " + std::to_string(walk.frames) + " trames au lieu de " + std::to_string(facts.frames);
    long tolerance = 0;
    const long length = expectedLength(sound, tolerance);
    const long audioFrames = walk.frames - (facts.infoFrame ? 1 : 0);
    const long held = audioFrames * facts.frameSamples - facts.encoderDelay - facts.encoderPadding;
    if (std::labs(held - length) > tolerance)
        return "le MP3 relu contient " + std::to_string(held) + " échantillons au lieu de " + std::to_string(length);
    return {};
}

std::string checkDecoded(const std::string& path, const SoundProfile& sound, const Mp3Facts& facts)
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });

    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> mh(mpg123_new(nullptr, &err));
    if (!mh)
        return "relecture du MP3 impossible (décodeur indisponible)";
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(mh.get());
    const int channels = sound.mp3Channels() == 1 ? MPG123_MONO : MPG123_STEREO;
    if (mpg123_format(mh.get(), sound.outputRate(), channels, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_open(mh.get(), path.c_str()) != MPG123_OK) {
        return "relecture du MP3 impossible (erreur " + std::to_string(mpg123_errcode(mh.get())) + " du décodeur)";
    }

    // Energy per MP3 frame's worth of samples, per channel.
    std::vector<std::array<double, 2>> blocks;
    std::array<double, 2> sum{0.0, 0.0};
    long inBlock = 0;
    long decoded = 0;
    const int mp3Channels = sound.mp3Channels();
    std::vector<float> pcm(kBlockSamples * 2 * 8);
    for (;;) {
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), reinterpret_cast<unsigned char*>(pcm.data()), pcm.size() * sizeof(float), &done);
        const long frames = static_cast<long>(done / sizeof(float)) / mp3Channels;
        for (long f = 0; f < frames; ++f) {
            for (int c = 0; c < mp3Channels; ++c) {
                const double x = pcm[static_cast<std::size_t>(f * mp3Channels + c)];
                sum[static_cast<std::size_t>(c)] += x * x;
            }
            if (++inBlock == kBlockSamples) {
                blocks.push_back(sum);
                sum = {0.0, 0.0};
                inBlock = 0;
            }
        }
        decoded += frames;
        if (rc == MPG123_DONE)
            break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            return "le MP3 relu ne se décode pas (erreur " + std::to_string(rc) + " du décodeur)";
    }
    if (inBlock > 0)
        blocks.push_back(sum);

    long tolerance = 0;
    const long length = expectedLength(sound, tolerance);
    // Without the information frame, players also play the encoder's delay
    // and padding, and the sound comes later by the decoder's delay too.
    const long skip = facts.infoFrame ? 0 : kDecoderDelay + facts.encoderDelay;
    const long extra = facts.infoFrame ? 0 : facts.encoderDelay + facts.encoderPadding;
    if (std::labs(decoded - extra - length) > tolerance) {
        return "le MP3 relu dure " + std::to_string(decoded - extra) + " échantillons au lieu de " +
               std::to_string(length);
    }

    // Each sounding segment of the source must sound in the MP3, allowing two
    // frames on each side for the encoder's spreading in time.
    const double ratio = static_cast<double>(sound.outputRate()) / sound.inputRate();
    const auto& segments = sound.segments();
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const double from = static_cast<double>(k) * sound.segmentFrames() * ratio + skip;
        const double to = static_cast<double>(k + 1) * sound.segmentFrames() * ratio + skip;
        const long first = std::max(0L, static_cast<long>(from) / kBlockSamples - 2);
        const long last = std::min(static_cast<long>(blocks.size()), static_cast<long>(to) / kBlockSamples + 3);
        const double samples = static_cast<double>(std::max(1L, last - first) * kBlockSamples);
        const std::string when = seconds(static_cast<double>(k) * sound.segmentFrames() / sound.inputRate());
        double loudest = 0.0;
        for (int c = 0; c < mp3Channels; ++c) {
            double energy = 0.0;
            for (long b = first; b < last; ++b)
                energy += blocks[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)];
            loudest = std::max(loudest, energy / samples);
            const double wanted = segments[k][static_cast<std::size_t>(c)];
            if (wanted >= kSoundingMeanSquare && energy / samples < wanted * kAllowedLoss) {
                const std::string where = mp3Channels == 1 ? "" : c == 0 ? " (canal gauche)" : " (canal droit)";
                return "le MP3 relu est muet vers " + when + where + " alors que le son ne l'est pas";
            }
        }
        // Whatever the fold or the mix made of it, sound of the source's own
        // channels must be heard.
        const double source = sound.sourceSegments()[k];
        if (source >= kSoundingMeanSquare && loudest < source * kAllowedFoldLoss)
            return "le MP3 relu est muet vers " + when + " alors que le fichier son ne l'est pas";
    }
    return {};
}

} // namespace enc
