#include "encode.h"

#include "downmix.h"
#include "frenchnumber.h"
#include "lameencoder.h"
#include "mp3head.h"
#include "safeoutput.h"
#include "source.h"
#include "verify.h"

#include <algorithm>
#include <array>
#include <vector>

namespace enc {
namespace {

constexpr std::array<int, 14> kBitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Frames read at a time: 8192, fewer for files with many channels, so that
// a block stays under 256 kB of samples whatever the file.
long blockFrames(int channels)
{
    return std::clamp(65536L / channels, 256L, 8192L);
}

EncodeResult failure(Stage stage, std::string message)
{
    return {stage, std::move(message), {}, {}};
}

// Why the encoder hears silence where the source sounds.
std::string silenceCause(int channels, bool mono)
{
    if (channels == 2)
        return "ses deux canaux s'annulent dans le mélange en mono";
    return "seuls des canaux que le mélange en stéréo laisse de côté, comme celui des basses fréquences, ou rend "
           "presque inaudibles ont du son" +
           std::string(mono ? ", ou ses canaux s'annulent dans le mélange en mono" : "");
}

// Reads the source block by block, folds it, profiles it and encodes it
// into `out`, after what `out` already holds. Returns the stage and reason
// of a failure, or Done.
EncodeResult encodeStream(SoundSource& source, const Downmix& downmix, LameEncoder& lame, SoundProfile& profile,
                          SafeOutput& out, const FramesRead& framesRead)
{
    const SourceFormat& format = source.format();
    const long frames = blockFrames(format.channels);
    std::vector<float> block(static_cast<std::size_t>(frames * format.channels));
    std::vector<int> pcm(static_cast<std::size_t>(frames * downmix.outputChannels()));
    bool writeFailed = false;
    const LameEncoder::Sink sink = [&](const unsigned char* data, std::size_t size, std::string& error) {
        writeFailed = !out.append(data, size, error);
        return !writeFailed;
    };

    std::string error;
    sf_count_t total = 0;
    sf_count_t got;
    while ((got = source.read(block.data(), frames)) > 0) {
        total += got;
        downmix.apply(block.data(), static_cast<long>(got), pcm.data());
        profile.add(block.data(), pcm.data(), static_cast<long>(got));
        if (!lame.encode(pcm.data(), static_cast<long>(got), sink, error))
            return failure(writeFailed ? Stage::Write : Stage::Encode, error);
        if (framesRead)
            framesRead(static_cast<long>(got));
    }
    profile.finish();
    if (const std::string readError = source.error(); !readError.empty())
        return failure(Stage::Read, readError);
    if (format.lengthKnown && total != format.frames)
        return failure(Stage::Read, truncationReason(total, format.frames, format.rate));
    if (total == 0)
        return failure(Stage::Read, "le fichier ne contient aucun son");
    if (!lame.flush(sink, error))
        return failure(writeFailed ? Stage::Write : Stage::Encode, error);
    return {};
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

EncodeResult encodeFile(const std::string& input, const std::string& output, const EncodeSettings& settings,
                        Check check, const FramesRead& framesRead)
{
    std::string error;
    const auto source = SoundSource::open(input, error);
    if (!source)
        return failure(Stage::Read, error);
    const SourceFormat& format = source->format();
    if (format.lengthKnown && format.frames <= 0)
        return failure(Stage::Read, "le fichier ne contient aucun son");

    const Downmix downmix(format.channels, format.channelMap);
    LameEncoder::Settings lameSettings;
    lameSettings.channels = downmix.outputChannels();
    lameSettings.inputRate = format.rate;
    lameSettings.kbps = settings.kbps;
    lameSettings.mono = settings.mono;
    lameSettings.crc = settings.crc;
    lameSettings.tags = source->tags();
    const auto lame = LameEncoder::create(lameSettings, error);
    if (!lame)
        return failure(Stage::Setup, error);
    SoundProfile profile(format.channels, downmix.outputChannels(), lame->outputChannels(), format.rate, lame->outputRate());

    const auto out = SafeOutput::create(output, error);
    if (!out)
        return failure(Stage::Write, error);
    std::uint64_t audioStart = 0;
    if (!writeId3v2Tag(*lame, *out, audioStart, error))
        return failure(Stage::Write, error);
    if (EncodeResult r = encodeStream(*source, downmix, *lame, profile, *out, framesRead); !r.ok())
        return r;
    EncodeResult done;
    done.source = source->identity();
    if (const Silenced silenced = silencedSegments(profile); silenced.throughout()) {
        return failure(Stage::Check, "le MP3 serait muet alors que le fichier son ne l'est pas (" +
                                         silenceCause(format.channels, settings.mono) + ")");
    } else if (!silenced.at.empty()) {
        done.warning = "le MP3 est muet par endroits alors que le fichier son ne l'est pas (" +
                       silenceCause(format.channels, settings.mono) + "), à partir de " + decimal(silenced.at.front()) + " s";
    }
    if (!writeInfoFrame(*lame, *out, audioStart, error))
        return failure(Stage::Write, error);

    const Mp3Facts facts = mp3Facts(*lame, audioStart);
    std::string problem = checkFrames(out->descriptor(), profile, facts);
    if (problem.empty() && check == Check::Decode)
        problem = checkDecoded(out->temporaryPath(), profile, facts);
    if (!problem.empty())
        return failure(Stage::Check, problem);

    if (!out->commit(error))
        return failure(Stage::Write, error);
    return done;
}

} // namespace enc
