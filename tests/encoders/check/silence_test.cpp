// Sources whose MP3 would be silent, or silent in parts, and MP3s read
// back silent where the source sounds: never taken for the sound.
#include "folderhandle.h"
#include "readonlyfolder.h"
#include "support.h"
#include "temporaryfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace enctest {

// A source that sounds where its MP3 would be silent: its only sounding
// channel is one the fold leaves out (low frequencies), or its two channels
// cancel out in a mono mix, however quiet the recording. Silent throughout,
// no MP3 is written (it would hold nothing of the sound); silent in parts,
// the MP3 is written with a warning, but "-delete" keeps the source. The
// same MP3 is written with "-delete" as without: when the MP3 decoded
// again is silent where the source sounds (a tone that the low-pass of a
// low bitrate removes), the source is kept and said so, exit status 1.
// Silence itself, digital or a 16-bit file's dither, is no sound: its MP3
// stands in for it, and a quiet recording that does not cancel out is
// encoded and deleted like any other.
struct SilenceCase {
    const char* name;
    std::function<void(const fs::path&)> make; // writes dir/in.wav
    std::vector<std::string> args;
    int exitCode;
    bool mp3Written;
    std::string finding; // on standard error; empty: nothing is said of the file there
    bool sourceKept = true;
};

using SilentMp3s = CaseTest<SilenceCase>;

TEST_P(SilentMp3s, AreNeverTakenForTheSound)
{
    const SilenceCase& c = GetParam();
    c.make(dir / "in.wav");
    const std::string source = slurp(dir / "in.wav");
    std::vector<std::string> args{"in.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const Outcome r = run(kBladeEnc, args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.finding.empty()) {
        EXPECT_EQ(r.err.find("« in.wav » : "), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find("« in.wav » : " + c.finding), std::string::npos) << r.err;
    }
    if (c.sourceKept) {
        EXPECT_TRUE(slurp(dir / "in.wav") == source) << "the source is gone or changed";
    } else {
        EXPECT_FALSE(fs::exists(dir / "in.wav"));
    }
    EXPECT_EQ(fs::exists(dir / "in.mp3"), c.mp3Written);
    if (c.mp3Written) {
        EXPECT_TRUE(readHeaders(dir / "in.mp3").clean);
        const soundcheck::Sound decoded = soundcheck::decodeMp3((dir / "in.mp3").string());
        EXPECT_TRUE(decoded.ok) << decoded.error;
        EXPECT_GT(decoded.frames, 0);
    }
}

// Six channels with a tone on the low-frequency one alone.
void lowFrequenciesOnly(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 2.0, 0.8, 60, {}, {}, {0, 0, 0, 1, 0, 0}});
}
// Two channels, the second the first inverted.
void antiPhase(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.5, 440, {}, {}, {1, -1}});
}
// The same at `decibels` below full scale.
std::function<void(const fs::path&)> antiPhaseAt(double decibels)
{
    return [decibels](const fs::path& p) {
        writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, std::pow(10.0, decibels / 20), 440, {}, {}, {1, -1}});
    };
}
// A quiet recording, 60 dB below full scale, whose channels do not cancel.
void quietRecording(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.001});
}
// Digital silence.
void digitalSilence(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.0});
}
// The dither of a 16-bit file, alone: one step either way at random, the
// second channel the first inverted.
void ditherInAntiPhase(const fs::path& p)
{
    constexpr int kRate = 44100;
    std::vector<float> pcm(2 * 2 * kRate);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        seed = seed * 1103515245u + 12345u;
        const float step = static_cast<float>(static_cast<int>((seed >> 16) % 3) - 1) / 32768.0f;
        pcm[i] = step;
        pcm[i + 1] = -step;
    }
    ASSERT_TRUE(soundfixture::writeSamples(p, pcm, kRate, 2));
}
// A tone above what a 64 kbit/s MP3 keeps: it decodes as silence.
void highTone(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.5, 0.5, 12000});
}
// Six channels: a second of the low-frequency channel alone, then a
// second of every channel.
void lowFrequenciesThenAll(const fs::path& p)
{
    const fs::path dir = p.parent_path();
    lowFrequenciesOnly(dir / "basses.wav");
    writeSound(dir / "tous.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 1.0, 0.5});
    const Outcome r = run("/usr/bin/sox", {"basses.wav", "tous.wav", p.filename().string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << "sox (scripts/install-deps.sh): " << r.err;
    fs::remove(dir / "basses.wav");
    fs::remove(dir / "tous.wav");
}

const std::string kCancelled = "le MP3 serait muet alors que le fichier son ne l'est pas (ses deux canaux s'annulent";
const std::string kKeptAfterReadBack = "encodé, mais le fichier source n'est pas effacé : le MP3 relu est muet vers ";

INSTANTIATE_TEST_SUITE_P(
    Encoders, SilentMp3s,
    testing::Values(
        SilenceCase{"low_frequencies_only_deleted", lowFrequenciesOnly, {"-delete"}, 1, false,
                    "le MP3 serait muet alors que le fichier son ne l'est pas (seuls des canaux"},
        SilenceCase{"low_frequencies_only", lowFrequenciesOnly, {}, 1, false, "le MP3 serait muet"},
        SilenceCase{"anti_phase_mixed_to_mono_deleted", antiPhase, {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_0_dB", antiPhaseAt(0), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_20_dB", antiPhaseAt(-20), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_40_dB", antiPhaseAt(-40), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_60_dB", antiPhaseAt(-60), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_mixed_to_mono_l3enc", antiPhase, {"-br", "128000", "-dm", "out.mp3"}, 1, false,
                    "le MP3 serait muet"},
        SilenceCase{"quiet_recording_deleted", quietRecording, {"-delete"}, 0, true, "", false},
        SilenceCase{"quiet_recording_mixed_to_mono_deleted", quietRecording, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"digital_silence_deleted", digitalSilence, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"dither_in_anti_phase_deleted", ditherInAntiPhase, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"silent_in_parts", lowFrequenciesThenAll, {}, 0, true,
                    "attention : le MP3 est muet par endroits alors que le fichier son ne l'est pas"},
        SilenceCase{"silent_in_parts_deleted", lowFrequenciesThenAll, {"-delete"}, 1, true, kKeptAfterReadBack + "0,0 s"},
        SilenceCase{"high_tone_lost_by_the_low_pass", highTone, {"-64"}, 0, true, ""},
        SilenceCase{"high_tone_lost_by_the_low_pass_deleted", highTone, {"-64", "-delete"}, 1, true,
                    kKeptAfterReadBack + "0,0 s"}),
    CaseName());

} // namespace enctest
