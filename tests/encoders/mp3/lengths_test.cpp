// The decoded length of the MP3 at low input rates, against the reference
// encoder (the lame program, `--noreplaygain -b N`) on the same source: the
// encoders' MP3 plays back exactly the source's length, and never further
// from it than the reference's.
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace enctest {

struct LengthCase {
    std::string name;
    int rate;
    int kbps;
};

class Lengths : public testing::TestWithParam<LengthCase> {
protected:
    TempFolder dir;
};

// How far the decoded MP3 is from `seconds`, in seconds.
double lengthError(const fs::path& mp3, double seconds)
{
    const soundcheck::Sound decoded = soundcheck::decodeMp3(mp3.string());
    EXPECT_TRUE(decoded.ok) << mp3 << ": " << decoded.error;
    return decoded.ok ? std::fabs(static_cast<double>(decoded.frames) / decoded.rate - seconds) : 1e9;
}

TEST_P(Lengths, AreExactAndNoWorseThanTheReference)
{
    const LengthCase& c = GetParam();
    ASSERT_FALSE(std::string(LAME_PATH).empty()) << "the lame program is missing (scripts/install-deps.sh)";
    constexpr double kSeconds = 3.0;
    writeSound(dir / "son.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, c.rate, kSeconds});

    const std::string kbps = std::to_string(c.kbps);
    const Outcome ours = run(kPlugger, {"-b", kbps, "son.wav", "ours.mp3"}, dir.path());
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    const Outcome reference = run(LAME_PATH, {"--quiet", "--noreplaygain", "-b", kbps, "son.wav", "lame.mp3"}, dir.path());
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    const double ourError = lengthError(dir / "ours.mp3", kSeconds);
    const double referenceError = lengthError(dir / "lame.mp3", kSeconds);
    EXPECT_EQ(ourError, 0.0) << "the reference is " << referenceError * 1000 << " ms off";
    EXPECT_LE(ourError, referenceError);
}

std::vector<LengthCase> lengthCases()
{
    std::vector<LengthCase> cases;
    for (int rate : {8000, 11025, 16000, 22050, 24000}) {
        for (int kbps : {32, 40, 64, 160, 320})
            cases.push_back({std::to_string(rate) + "_Hz_" + std::to_string(kbps) + "_kbps", rate, kbps});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Encoders, Lengths, testing::ValuesIn(lengthCases()),
                         [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

} // namespace enctest
