// Every rate and bitrate: the MP3's rate is libmp3lame's own choice, and
// the sound keeps its exact length.
#include "support.h"

#include "bitrates.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace enctest {

// Every bitrate at every kind of input rate, in stereo and in mono. The
// MP3's rate is the library's own choice for the bitrate and channels (as
// `lame -b N` makes it: low bitrates at lower rates; but stereo at 32 kbit/s
// at 12 kHz), unless the MPEG version of that rate lacks the bitrate (the
// library would lower the bitrate instead): then the lowest rate above it
// that has it. Every frame
// of sound is at the bitrate asked; where such a frame is too small for the
// information frame, that one is of the smallest bitrate that holds it.
// Whatever the rate, the MP3 plays back exactly the length of its source.
struct RateCase {
    const char* name;
    int rate;
    int kbps;
    int channels = 2;
    std::vector<std::string> switches = {};
    int mp3Rate = 0;  // where the library would lower the bitrate; otherwise its own choice
    int infoKbps = 0; // of the information frame, when larger than the frames of sound
};

using Rates = CaseTest<RateCase>;

TEST_P(Rates, TheLibraryChoosesTheRateAndTheSoundHasItsExactLength)
{
    const RateCase& c = GetParam();
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.channels, c.rate, c.rate < 32000 ? 2.5 : 0.5};
    const long frames = writeSound(dir / "in.wav", sound);
    std::vector<std::string> args = c.switches;
    const bool mono = std::find(args.begin(), args.end(), "-dm") != args.end();
    for (const std::string& a : {std::string("-b"), std::to_string(c.kbps), std::string("in.wav"), std::string("out.mp3")})
        args.push_back(a);
    const Outcome r = run(kPlugger, args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Mp3Headers h = readHeaders(dir / "out.mp3");
    EXPECT_TRUE(h.clean);
    const int rate = c.mp3Rate > 0 ? c.mp3Rate : libraryRate(c.rate, c.kbps, c.channels, mono);
    EXPECT_EQ(h.sampleRates, std::set<int>{rate});
    EXPECT_EQ(h.soundBitrates, std::set<int>{c.kbps});
    const InfoFrame info = readInfoFrame(dir / "out.mp3");
    EXPECT_EQ(info.kbps, c.infoKbps > 0 ? c.infoKbps : c.kbps);
    expectInfoFrameTellsTheStream(dir / "out.mp3");
    EXPECT_EQ(bigEndian(info.frame(), info.id + kInfoBitrate, 1), static_cast<std::uint32_t>(std::min(c.kbps, 255)));
    soundcheck::Expectation e = expectation(sound, mono ? kStereoToMono : Mix{});
    expectSoundsLike(dir / "out.mp3", dir / "in.wav", e);
    // Exactly the source's length where the rate is the source's; within a
    // sample of it (the resampler's rounding) otherwise.
    const soundcheck::Sound decoded = soundcheck::decodeMp3((dir / "out.mp3").string());
    const double exact = static_cast<double>(frames) * rate / c.rate;
    EXPECT_NEAR(static_cast<double>(decoded.frames), exact, rate == c.rate ? 0.0 : 1.0);
}

std::vector<RateCase> rateCases()
{
    std::vector<RateCase> cases;
    static std::vector<std::string> names;
    names.reserve(64);
    // Stereo at 44.1 kHz, every bitrate: the library lowers the rate below
    // 112 kbit/s; a frame of 48 kbit/s at 22.05 kHz or 56 at 24 kHz is too
    // small for the information frame. At 32 kbit/s stereo, 12 kHz sounds a
    // little better than the library's 16.
    cases.push_back({"32_kbps", 44100, 32, 2, {}, 12000});
    cases.push_back({"22050_Hz_32_kbps", 22050, 32, 2, {}, 12000});
    const std::map<int, int> larger{{48, 56}, {56, 64}};
    for (int kbps : contract::kBitratesKbps) {
        if (kbps == 32)
            continue; // above
        names.push_back(std::to_string(kbps) + "_kbps");
        const auto info = larger.find(kbps);
        cases.push_back({names.back().c_str(), 44100, kbps, 2, {}, 0, info == larger.end() ? 0 : info->second});
    }
    const std::vector<RateCase> others{
        {"48000_Hz_128_kbps", 48000, 128},
        {"24000_Hz_56_kbps_with_crc", 24000, 56, 2, {"-c"}, 0, 64},
        {"24000_Hz_64_kbps", 24000, 64},
        {"22050_Hz_128_kbps", 22050, 128},
        // Mono.
        {"mono_32_kbps", 44100, 32, 1, {}, 0, 56},
        {"mono_40_kbps", 44100, 40, 1, {}, 0, 64},
        {"mono_48_kbps", 44100, 48, 1},
        {"mono_56_kbps", 44100, 56, 1},
        {"mono_64_kbps", 44100, 64, 1},
        {"mixed_to_mono_32_kbps", 44100, 32, 2, {"-dm"}, 0, 56},
        {"16000_Hz_mono_32_kbps", 16000, 32, 1, {}, 0, 40},
        {"16000_Hz_32_kbps", 16000, 32, 2, {}, 12000},
        {"12000_Hz_mono_48_kbps", 12000, 48, 1},
        // Low rates kept, or, when their MPEG version lacks the bitrate,
        // resampled upward.
        {"8000_Hz_32_kbps", 8000, 32},
        {"8000_Hz_64_kbps", 8000, 64},
        {"8000_Hz_160_kbps", 8000, 160, 2, {}, 16000},
        {"8000_Hz_320_kbps", 8000, 320, 2, {}, 32000},
        {"11025_Hz_64_kbps", 11025, 64},
        {"11025_Hz_192_kbps", 11025, 192, 2, {}, 32000},
        {"16000_Hz_160_kbps", 16000, 160},
        {"16000_Hz_320_kbps", 16000, 320, 2, {}, 32000},
        {"22050_Hz_320_kbps", 22050, 320, 2, {}, 32000},
        // Rates that are no MP3 rate.
        {"4000_Hz_32_kbps", 4000, 32},
        {"4000_Hz_128_kbps", 4000, 128, 2, {}, 16000},
        {"10000_Hz_mono_64_kbps", 10000, 64, 1},
        {"96000_Hz_128_kbps", 96000, 128}};
    cases.insert(cases.end(), others.begin(), others.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Encoders, Rates, testing::ValuesIn(rateCases()), CaseName());

} // namespace enctest
