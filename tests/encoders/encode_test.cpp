// What the encoders write: every input format, every command-line form and
// every bitrate, checked by reading the MP3 back.
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace enctest {

// Decoded length must match the input's within one MP3 frame.
void expectSameDuration(const Decoded& mp3, long inputFrames, int inputRate)
{
    // Lengths are compared in seconds because the encoder may resample: 1 s at 22050 Hz is 22050
    // frames going in but about 32000 coming out at 32 kHz.
    const double inSeconds = static_cast<double>(inputFrames) / inputRate;
    const double outSeconds = static_cast<double>(mp3.frames) / mp3.rate;
    // The cast keeps the division in floating point; a whole-number division would give 0 and
    // demand an exact match. The tolerance follows the MP3's rate, so it is wider at 32 kHz than
    // at 48 kHz.
    EXPECT_LE(std::abs(inSeconds - outSeconds), static_cast<double>(kSamplesPerFrame) / mp3.rate)
        << "input " << inSeconds << " s, MP3 " << outSeconds << " s";
}

struct FormatCase {
    const char* name;
    const char* file;
    Sound sound;
    // Expected in every frame of the MP3, not the input's rate: MPEG-1 has only 32, 44.1 and 48
    // kHz, so the 22050 Hz case expects 32000.
    int mp3Rate;
    // Mono stays mono, and the six-channel input is expected to come out as stereo.
    int mp3Channels;
};

using InputFormats = CaseTest<FormatCase>;

TEST_P(InputFormats, EncodesAtTheRequestedRateAndLength)
{
    const FormatCase& c = GetParam();
    const long frames = writeSound(dir / c.file, c.sound);
    fs::create_directory(dir / "out");

    const Outcome r = run(kBladeEnc, {"-128", c.file, "-outdir=out"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The encoder swaps the input's extension for ".mp3", so "chanson.cor" must give
    // "out/chanson.mp3".
    const fs::path mp3 = dir / "out" / (fs::path(c.file).stem().string() + ".mp3");
    const Mp3Headers h = readHeaders(mp3);
    EXPECT_TRUE(h.clean);
    // The sets gather the values found in the frame headers. Comparing with a one-element set thus
    // fails if a single frame differs, and also if no frame was found.
    EXPECT_EQ(h.versions, std::set<int>{1});
    EXPECT_EQ(h.bitrates, std::set<int>{128});
    EXPECT_EQ(h.sampleRates, std::set<int>{c.mp3Rate});

    const Decoded d = decode(mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, c.mp3Channels);
    expectSameDuration(d, frames, c.sound.rate);
}

// Each sound is given as format, channels, rate and seconds. The two ".cor" cases hold plain WAV
// and AIFF data, so they pass only if the extension does not decide the format.
INSTANTIATE_TEST_SUITE_P(
    Encoders, InputFormats,
    testing::Values(
        FormatCase{"wav_u8_mono_22k", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 1.0}, 32000, 1},
        FormatCase{"wav_16_stereo", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0}, 44100, 2},
        FormatCase{"wav_24_stereo_48k", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 1.0}, 48000, 2},
        FormatCase{"wav_32_stereo_32k", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 32000, 1.0}, 32000, 2},
        FormatCase{"wav_float_stereo", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 1.0}, 44100, 2},
        FormatCase{"wav_16_six_channels", "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000, 1.0}, 48000, 2},
        FormatCase{"aif_16_stereo", "a.aif", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 1.0}, 44100, 2},
        FormatCase{"aiff_24_mono", "a.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 44100, 1.0}, 44100, 1},
        FormatCase{"wav_named_cor", "chanson.cor", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.3}, 44100, 2},
        FormatCase{"aiff_named_cor", "strement.cor", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 0.7}, 44100, 2}),
    CaseName());

// The three command-line forms. "{in}", "{out}" and "{outdir}" stand for the
// input, the expected MP3 and its folder.
struct FormCase {
    const char* name;
    // Dereferenced only when the test runs, so the string must outlive the case.
    const std::string* program;
    std::vector<std::string> args;
    // Always in kbit/s, whatever unit the switch takes: "-br 56000" is in bit/s and expects 56,
    // while "-b 80" and "-64" are already in kbit/s.
    int kbps;
    bool mono;
    bool crc;
};

using CommandForms = CaseTest<FormCase>;

TEST_P(CommandForms, WriteWhatTheSwitchesAsk)
{
    const FormCase& c = GetParam();
    // The checks at the end count on the default sound being stereo at 44100 Hz.
    const long frames = writeSound(dir / "in.wav", {});
    fs::create_directory(dir / "mp3");
    const fs::path mp3 = dir / "mp3" / "in.mp3";

    std::vector<std::string> args;
    for (std::string a : c.args) {
        // The order of the keys does not matter: the closing brace keeps "{out}" from matching
        // inside "{outdir}". "-outdir={outdir}" becomes "-outdir=" and the full path of "mp3".
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", (dir / "in.wav").string()},
                                         {"{outdir}", (dir / "mp3").string()},
                                         {"{out}", mp3.string()}}) {
            // Only the first occurrence of a key in an argument is replaced.
            if (const auto at = a.find(key); at != std::string::npos)
                a.replace(at, key.size(), value);
        }
        args.push_back(a);
    }
    const Outcome r = run(*c.program, args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nothing else may be left beside the MP3, such as a temporary file.
    EXPECT_EQ(filesIn(dir / "mp3"), std::set<std::string>{"in.mp3"});

    const Mp3Headers h = readHeaders(mp3);
    EXPECT_TRUE(h.clean);
    EXPECT_EQ(h.bitrates, std::set<int>{c.kbps});
    EXPECT_EQ(h.mono, std::set<bool>{c.mono});
    EXPECT_EQ(h.crc, std::set<bool>{c.crc});

    const Decoded d = decode(mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, c.mono ? 1 : 2);
    expectSameDuration(d, frames, 44100);
}

// The l3enc cases run the same program as the bladeenc ones, which has to tell the two forms apart
// by their arguments.
INSTANTIATE_TEST_SUITE_P(
    Encoders, CommandForms,
    testing::Values(
        FormCase{"bladeenc_defaults", &kBladeEnc, {"{in}", "-outdir={outdir}"}, 128, false, false},
        FormCase{"bladeenc_as_the_front_end_sends_it",
                 &kBladeEnc,
                 {"-64", "-mono", "-crc", "-prio=lower", "-quit", "{in}", "-outdir={outdir}"},
                 64,
                 true,
                 true},
        FormCase{"bladeenc_idle_priority", &kBladeEnc, {"-320", "-prio=idle", "{in}", "-outdir={outdir}"}, 320, false, false},
        FormCase{"l3enc_mono_crc", &kBladeEnc, {"{in}", "{out}", "-br", "56000", "-dm", "-crc"}, 56, true, true},
        FormCase{"l3enc_stereo", &kBladeEnc, {"{in}", "{out}", "-br", "256000"}, 256, false, false},
        FormCase{"plugger_mono_crc", &kPlugger, {"-b", "80", "-dm", "-c", "{in}", "{out}"}, 80, true, true},
        FormCase{"plugger_higher_priority", &kPlugger, {"-b", "192", "-z", "{in}", "{out}"}, 192, false, false}),
    CaseName());

using Bitrates = CaseTest<int>;

// Every rate is kept in every frame. From 64 kbit/s up, a 44.1 kHz stereo frame has
// room for the information tag that tells decoders the exact length; below,
// they also play the encoder's delay and padding (under two frames).
TEST_P(Bitrates, EveryFrameCarriesTheRate)
{
    const int kbps = GetParam();
    const long frames = writeSound(dir / "in.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.5});
    const Outcome r = run(kPlugger, {"-b", std::to_string(kbps), "in.wav", "out.mp3"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Mp3Headers h = readHeaders(dir / "out.mp3");
    EXPECT_TRUE(h.clean);
    // Even at 32 kbit/s the encoder must not resample down to the lower rates of MPEG-2.
    EXPECT_EQ(h.versions, std::set<int>{1});
    EXPECT_EQ(h.bitrates, std::set<int>{kbps});

    const Decoded d = decode(dir / "out.mp3");
    ASSERT_TRUE(d.ok);
    // At 44.1 kHz a frame takes 144 * bitrate / 44100 bytes: 208 at 64 kbit/s, but only 182 at 56.
    if (kbps >= 64) {
        expectSameDuration(d, frames, 44100);
    } else {
        // Input and MP3 share one rate here, so frames compare directly. The sound must never come
        // out shorter than it went in.
        EXPECT_GE(d.frames, frames);
        EXPECT_LE(d.frames, frames + 2 * kSamplesPerFrame);
    }
}

// These are the fourteen bitrates of MPEG-1 Layer III. Without a naming function the tests are
// numbered from 0, so 64 kbit/s is number 4.
INSTANTIATE_TEST_SUITE_P(Encoders, Bitrates, testing::Values(32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320));

} // namespace enctest
