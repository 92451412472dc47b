// The checks an MP3 passes before it is put in place (and before a source
// is deleted), on MP3 files damaged on purpose: each damage is found.
#include "support.h"

#include "lameencoder.h"
#include "mp3headwriter.h"
#include "soundprofile.h"
#include "verify.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace enctest {
namespace {

constexpr int kRate = 44100;
constexpr long kFrames = kRate; // one second

// One second of stereo at half scale: 220 Hz on the left, 440 Hz on the
// right, or silence on the channels asked.
std::vector<int> stereoSound(bool leftSounds, bool rightSounds)
{
    std::vector<int> pcm(static_cast<std::size_t>(2 * kFrames));
    for (long f = 0; f < kFrames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        pcm[static_cast<std::size_t>(2 * f)] = leftSounds ? static_cast<int>(1e9 * std::sin(2 * M_PI * 220 * t)) : 0;
        pcm[static_cast<std::size_t>(2 * f + 1)] = rightSounds ? static_cast<int>(1e9 * std::sin(2 * M_PI * 440 * t)) : 0;
    }
    return pcm;
}

// The profile of `source` (two channels), handed to the encoder as `heard`
// (what the fold or the mix made of it).
enc::SoundProfile profileOf(const std::vector<int>& source, const std::vector<int>& heard)
{
    std::vector<float> samples(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        samples[i] = static_cast<float>(source[i] / 2147483648.0);
    enc::SoundProfile profile(2, 2, 2, kRate, kRate);
    profile.add(samples.data(), heard.data(), kFrames);
    profile.finish();
    return profile;
}

// Encodes the sound into `path`, as the encoder does, and returns what the
// encoder knows of the MP3.
enc::Mp3Facts encode(const std::vector<int>& pcm, const fs::path& path)
{
    std::string error;
    enc::LameEncoder::Settings settings; // stereo, 128 kbit/s
    settings.inputRate = kRate;
    const auto lame = enc::LameEncoder::create(settings, error);
    EXPECT_TRUE(lame) << error;
    std::string bytes;
    const enc::LameEncoder::Sink sink = [&](const unsigned char* data, std::size_t size, std::string&) {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    EXPECT_TRUE(lame->encode(pcm.data(), kFrames, sink, error)) << error;
    EXPECT_TRUE(lame->flush(sink, error)) << error;
    const auto info = lame->infoFrame();
    bytes.replace(0, info.size(), reinterpret_cast<const char*>(info.data()), info.size());
    writeText(path, bytes);
    return enc::mp3Facts(*lame, 0);
}

struct Damage {
    const char* name;
    bool leftSounds, rightSounds;     // what the MP3 was made from
    long cutBytes;                    // removed from the end
    std::string appended;             // added at the end
    const char* framesFinding;        // in the reason of the cheap check; "" when it passes
    const char* decodedFinding;       // in the reason of the full check; "" when it passes
    bool heardSilence = false;        // the encoder was handed silence for the sounding source (a fold that drops it)
};

using Checks = CaseTest<Damage>;

TEST_P(Checks, FindTheDamage)
{
    const Damage& c = GetParam();
    const fs::path mp3 = dir / "son.mp3";
    const enc::Mp3Facts facts = encode(stereoSound(c.leftSounds, c.rightSounds), mp3);
    if (c.cutBytes > 0)
        fs::resize_file(mp3, fs::file_size(mp3) - static_cast<std::uintmax_t>(c.cutBytes));
    if (!c.appended.empty())
        writeText(mp3, slurp(mp3) + c.appended);

    // Checked against a source whose two channels sound, handed to the
    // encoder as they are (or as silence).
    const std::vector<int> source = stereoSound(true, true);
    const enc::SoundProfile profile = profileOf(source, c.heardSilence ? stereoSound(false, false) : source);
    const int fd = open(mp3.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::string frames = enc::checkFrames(fd, profile, facts);
    close(fd);
    const std::string decoded = enc::checkDecoded(mp3.string(), profile, facts);

    if (*c.framesFinding == '\0')
        EXPECT_EQ(frames, "");
    else
        EXPECT_NE(frames.find(c.framesFinding), std::string::npos) << frames;
    if (*c.decodedFinding == '\0')
        EXPECT_EQ(decoded, "");
    else
        EXPECT_NE(decoded.find(c.decodedFinding), std::string::npos) << decoded;
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Checks,
    testing::Values(Damage{"intact", true, true, 0, "", "", ""},
                    Damage{"last_frames_lost", true, true, 5 * 418, "", "trames", "dure"},
                    Damage{"bytes_after_the_frames", true, true, 0, "TAG fin de fichier", "abîmé", ""},
                    Damage{"made_from_silence", false, false, 0, "", "", "muet"},
                    Damage{"source_lost_in_the_fold", false, false, 0, "", "", "le fichier son ne l'est pas", true},
                    Damage{"right_channel_lost", true, false, 0, "", "", "canal droit"}),
    CaseName());

} // namespace
} // namespace enctest
