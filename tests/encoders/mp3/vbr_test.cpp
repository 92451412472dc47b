// Variable bitrate (-V N): libmp3lame's own VBR, against the reference
// encoder (the lame program, `--noreplaygain -V N`) on the same source:
// the same rate, a size within 5 %, a sound no worse; an information frame
// ("Xing") whose frames, bytes and seek table tell the file; exactly the
// source's length; and the read-back of -delete passes.
#include "support.h"

#include "soundpanel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace enctest {

struct VbrCase {
    const char* name;
    std::vector<std::string> ours;  // BladeEnc's switches, -V among them
    std::vector<std::string> lame;  // the lame program's for the same MP3
    soundpanel::Kind kind;
    int rate;
    int channels;
};

using Vbr = CaseTest<VbrCase>;

// The level of a whole decoded sound, in dB.
double levelDb(const soundcheck::Sound& s)
{
    double sum = 0;
    for (std::size_t ch = 0; ch < s.channels.size(); ++ch)
        sum += std::pow(soundcheck::rms(s, static_cast<int>(ch), 0, s.frames), 2);
    return 10 * std::log10(sum);
}

TEST_P(Vbr, SoundsAsTheReferenceAndTellsItsLength)
{
    const VbrCase& c = GetParam();
    ASSERT_FALSE(std::string(LAME_PATH).empty()) << "the lame program is missing (scripts/install-deps.sh)";
    const long frames = 4L * c.rate;
    ASSERT_TRUE(soundfixture::writeSamples(dir / "son.wav", soundpanel::generate(c.kind, frames, c.rate, c.channels), c.rate, c.channels));
    fs::copy_file(dir / "son.wav", dir / "copie.wav");

    std::vector<std::string> args = c.ours;
    args.insert(args.end(), {"-delete", "copie.wav"});
    const Outcome ours = run(kBladeEnc, args, dir.path());
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_FALSE(fs::exists(dir / "copie.wav")) << "the read-back refused the MP3";
    std::vector<std::string> lameArgs = {"--quiet", "--noreplaygain"};
    lameArgs.insert(lameArgs.end(), c.lame.begin(), c.lame.end());
    lameArgs.insert(lameArgs.end(), {"son.wav", "lame.mp3"});
    const Outcome lame = run(LAME_PATH, lameArgs, dir.path());
    ASSERT_EQ(lame.exitCode, 0) << lame.err;
    const fs::path mp3 = dir / "copie.mp3";

    const Mp3Headers h = readHeaders(mp3), hl = readHeaders(dir / "lame.mp3");
    EXPECT_TRUE(h.clean);
    EXPECT_GT(h.soundBitrates.size(), 1u) << "not a variable bitrate";
    EXPECT_EQ(h.sampleRates, hl.sampleRates);
    EXPECT_EQ(h.mono, hl.mono);
    EXPECT_EQ(h.crc, hl.crc);
    const InfoFrame info = readInfoFrame(mp3);
    EXPECT_EQ(info.frame().substr(info.id, 4), "Xing");
    expectInfoFrameTellsTheStream(mp3);
    const double size = static_cast<double>(fs::file_size(mp3)), lameSize = static_cast<double>(fs::file_size(dir / "lame.mp3"));
    EXPECT_NEAR(size / lameSize, 1.0, 0.05) << size << " bytes, lame's " << lameSize;

    const soundcheck::Sound decoded = soundcheck::decodeMp3(mp3.string());
    const soundcheck::Sound reference = soundcheck::decodeMp3((dir / "lame.mp3").string());
    ASSERT_TRUE(decoded.ok && reference.ok) << decoded.error << reference.error;
    const double exact = static_cast<double>(frames) * decoded.rate / c.rate;
    EXPECT_NEAR(static_cast<double>(decoded.frames), exact, decoded.rate == c.rate ? 0.0 : 1.0);
    if (decoded.rate == c.rate) {
        const soundcheck::Sound source = soundcheck::readSound((dir / "son.wav").string());
        EXPECT_GE(soundcheck::fidelity(decoded, source).snrDb, soundcheck::fidelity(reference, source).snrDb - 0.5);
    } else {
        // Resampled by the library: the level of the reference's.
        EXPECT_NEAR(levelDb(decoded), levelDb(reference), 0.5);
    }
}

using soundpanel::Kind;

INSTANTIATE_TEST_SUITE_P(
    Encoders, Vbr,
    testing::Values(VbrCase{"v0_music_44100_stereo", {"-V", "0"}, {"-V", "0"}, Kind::Music, 44100, 2},
                    VbrCase{"v2_music_44100_stereo", {"-V2"}, {"-V", "2"}, Kind::Music, 44100, 2},
                    VbrCase{"v2_speech_48000_mono", {"-V", "2"}, {"-V", "2"}, Kind::Speech, 48000, 1},
                    VbrCase{"v4_5_speech_48000_stereo", {"-V", "4,5"}, {"-V", "4.5"}, Kind::Speech, 48000, 2},
                    VbrCase{"v5_music_44100_mono", {"-V", "5"}, {"-V", "5"}, Kind::Music, 44100, 1},
                    VbrCase{"v2_music_mixed_to_mono_with_crc", {"-V", "2", "-mono", "-crc"}, {"-V", "2", "-m", "m", "-p"}, Kind::Music, 44100, 2},
                    // The library lowers the rate: to 32 kHz, to 22.05 kHz.
                    VbrCase{"v7_speech_44100_stereo", {"-V", "7"}, {"-V", "7"}, Kind::Speech, 44100, 2},
                    VbrCase{"v9_music_48000_mono", {"-V", "9"}, {"-V", "9"}, Kind::Music, 48000, 1},
                    // MPEG-2 and 2.5: a smaller information frame.
                    VbrCase{"v2_music_22050_stereo", {"-V", "2"}, {"-V", "2"}, Kind::Music, 22050, 2},
                    VbrCase{"v4_speech_8000_mono", {"-V", "4"}, {"-V", "4"}, Kind::Speech, 8000, 1}),
    CaseName());

} // namespace enctest
