// What the encoders do with names, sources and failures: pattern expansion,
// "-delete", clashing outputs, kills mid-run, bad input and bad usage.
#include "readonlyfolder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace enctest {

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class EncoderRun : public testing::Test {
protected:
    TempFolder dir;
};

TEST_F(EncoderRun, PatternsAreExpandedInTheCurrentFolderIgnoringCase)
{
    fs::create_directory(dir / "sons");
    fs::create_directory(dir / "mp3");
    for (const char* name : {"a.wav", "B.WAV", "c.aiff", "d.AIF", "-e.wav", ".cache.wav"})
        writeSound(dir / "sons" / name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3});
    writeText(dir / "sons" / "notes.txt", "pas du son");

    const Outcome r = run(kBladeEnc, {"-quit", "*.wav", "*.aif", "-outdir=../mp3"}, dir / "sons");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir / "mp3"), (std::set<std::string>{"a.mp3", "B.mp3", "c.mp3", "d.mp3", "-e.mp3"}));
    EXPECT_EQ(filesIn(dir / "sons").size(), 7u);
}

TEST_F(EncoderRun, APatternMatchingNothingIsNoFailure)
{
    writeSound(dir / "a.wav", {});
    fs::create_directory(dir / "mp3");
    const Outcome r = run(kBladeEnc, {"*.wav", "*.aif", "-outdir=mp3"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir / "mp3"), std::set<std::string>{"a.mp3"});
}

TEST_F(EncoderRun, DeleteRemovesOnlySourcesWhoseMp3IsComplete)
{
    writeSound(dir / "bon.wav", {});
    writeSound(dir / "autre.aif", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 0.5});
    writeText(dir / "faux.wav", "RIFF, mais pas du son");
    fs::create_directory(dir / "mp3");

    const Outcome r = run(kBladeEnc, {"-delete", "bon.wav", "faux.wav", "autre.aif", "-outdir=mp3"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("faux.wav"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"faux.wav"});
    EXPECT_EQ(filesIn(dir / "mp3"), (std::set<std::string>{"bon.mp3", "autre.mp3"}));
}

TEST_F(EncoderRun, DeleteKeepsTheSourceWhenTheOutputFolderIsMissing)
{
    writeSound(dir / "a.wav", {});
    const Outcome r = run(kBladeEnc, {"-delete", "a.wav", "-outdir=absent"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("a.wav"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"a.wav"});
}

TEST_F(EncoderRun, DeleteKeepsASourceThatIsAlsoTheOutput)
{
    writeSound(dir / "a.wav", {});
    ASSERT_EQ(run(kPlugger, {"-b", "128", "a.wav", "chanson.mp3"}, dir.path()).exitCode, 0);

    const Outcome r = run(kBladeEnc, {"-delete", "-160", "chanson.mp3"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a.wav", "chanson.mp3"}));
    EXPECT_EQ(readHeaders(dir / "chanson.mp3").bitrates, std::set<int>{160});
}

TEST_F(EncoderRun, ALaterInputWithTheSameOutputNameIsSkippedAndKept)
{
    writeSound(dir / "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5});
    writeSound(dir / "a.aif", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 0.5});
    fs::create_directory(dir / "mp3");

    const Outcome r = run(kBladeEnc, {"-delete", "*.wav", "*.aif", "-outdir=mp3"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("a.aif"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"a.aif"});
    EXPECT_EQ(filesIn(dir / "mp3"), std::set<std::string>{"a.mp3"});
    EXPECT_EQ(decode(dir / "mp3" / "a.mp3").channels, 1); // the mono a.wav won
}

TEST_F(EncoderRun, TheSameSourceNamedTwiceIsEncodedOnce)
{
    writeSound(dir / "a.wav", {});
    const Outcome r = run(kBladeEnc, {"-delete", "a.wav", "*.WAV"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"a.mp3"});
}

TEST_F(EncoderRun, OneBadInputDoesNotStopTheOthers)
{
    for (const char* name : {"1.wav", "2.wav", "4.wav", "5.wav"})
        writeSound(dir / name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.4});
    writeText(dir / "3.wav", "");
    const Outcome r = run(kBladeEnc, {"*.wav"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("3.wav"), std::string::npos) << r.err;
    for (const char* name : {"1.mp3", "2.mp3", "4.mp3", "5.mp3"})
        EXPECT_TRUE(readHeaders(dir / name).clean) << name;
    EXPECT_FALSE(fs::exists(dir / "3.mp3"));
}

// A kill in the middle of an encoding never leaves a file under the final
// name; the signals that can be caught also remove the temporary file.
using Kill = CaseTest<int>;

TEST_P(Kill, LeavesNoPartialMp3)
{
    const int sig = GetParam();
    writeSound(dir / "long.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 240.0});
    fs::create_directory(dir / "mp3");
    const pid_t pid = start(kBladeEnc, {"-320", "long.wav", "-outdir=mp3"}, dir.path());

    // Wait until encoding has written into the temporary file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(dir / "mp3"))
            writing = writing || entry.file_size() > 100000;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, sig);
    const Outcome r = wait(pid);
    ASSERT_TRUE(writing);
    EXPECT_EQ(r.signal, sig);
    EXPECT_FALSE(fs::exists(dir / "mp3" / "long.mp3"));
    if (sig != SIGKILL) {
        EXPECT_TRUE(filesIn(dir / "mp3").empty());
    }
    EXPECT_TRUE(fs::exists(dir / "long.wav"));
}

INSTANTIATE_TEST_SUITE_P(Encoders, Kill, testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Inputs that cannot be encoded: a message naming the file, exit status 1,
// nothing written.
struct BadInput {
    const char* name;
    std::function<void(const fs::path&)> make; // writes dir/in.wav (or not)
    std::string outdir;                         // relative to the test folder
};

using BadInputs = CaseTest<BadInput>;

TEST_P(BadInputs, AreReportedAndWriteNothing)
{
    const BadInput& c = GetParam();
    c.make(dir / "in.wav");
    fs::create_directory(dir / "mp3");
    writeText(dir / "fichier", "");
    const auto before = filesIn(dir.path());

    const Outcome r = run(kBladeEnc, {"in.wav", "-outdir=" + c.outdir}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("in.wav"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), before);
    EXPECT_TRUE(filesIn(dir / "mp3").empty());
}

void goodSound(const fs::path& p)
{
    writeSound(p, {});
}
// A whole 1-second stereo WAV, cut to `bytes`.
std::function<void(const fs::path&)> cutSound(int format, std::uintmax_t bytes)
{
    return [format, bytes](const fs::path& p) {
        writeSound(p, {format, 2, 44100, 1.0});
        fs::resize_file(p, bytes);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, BadInputs,
    testing::Values(BadInput{"missing", [](const fs::path&) {}, "mp3"},
                    BadInput{"empty", [](const fs::path& p) { writeText(p, ""); }, "mp3"},
                    BadInput{"not_audio", [](const fs::path& p) { writeText(p, "Bonjour, ceci est du texte.\n"); }, "mp3"},
                    BadInput{"header_only", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44), "mp3"},
                    BadInput{"truncated_wav", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50000), "mp3"},
                    BadInput{"truncated_aiff", cutSound(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 50000), "mp3"},
                    BadInput{"a_folder", [](const fs::path& p) { fs::create_directory(p); }, "mp3"},
                    BadInput{"missing_output_folder", goodSound, "absent"},
                    BadInput{"output_folder_is_a_file", goodSound, "fichier"}),
    CaseName());

TEST_F(EncoderRun, AReadOnlyOutputFolderIsReported)
{
    writeSound(dir / "in.wav", {});
    fs::create_directory(dir / "mp3");
    const ReadOnlyFolder readOnly(dir / "mp3");
    if (!readOnly.ok())
        GTEST_SKIP() << "this file system cannot make a folder read-only for root";
    const Outcome r = run(kPlugger, {"-b", "128", "in.wav", "mp3/in.mp3"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("in.wav"), std::string::npos) << r.err;
    EXPECT_TRUE(filesIn(dir / "mp3").empty());
}

// Bad command lines: exit status 2, a message, nothing written, although the
// input exists and the output folder is writable.
struct BadUsage {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
};

using BadUsages = CaseTest<BadUsage>;

TEST_P(BadUsages, ExitWithStatusTwoAndWriteNothing)
{
    const BadUsage& c = GetParam();
    writeSound(dir / "in.wav", {});
    fs::create_directory(dir / "mp3");
    const Outcome r = run(*c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.wav"});
    EXPECT_TRUE(filesIn(dir / "mp3").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, BadUsages,
    testing::Values(BadUsage{"bladeenc_nothing", &kBladeEnc, {}},
                    BadUsage{"bladeenc_only_switches", &kBladeEnc, {"-128", "-outdir=mp3"}},
                    BadUsage{"bladeenc_rate_not_listed", &kBladeEnc, {"-100", "in.wav", "-outdir=mp3"}},
                    BadUsage{"bladeenc_unknown_switch", &kBladeEnc, {"-fast", "in.wav", "-outdir=mp3"}},
                    BadUsage{"bladeenc_unknown_priority", &kBladeEnc, {"-prio=urgent", "in.wav"}},
                    BadUsage{"bladeenc_priority_without_value", &kBladeEnc, {"-prio", "in.wav"}},
                    BadUsage{"bladeenc_empty_outdir", &kBladeEnc, {"in.wav", "-outdir="}},
                    BadUsage{"l3enc_missing_rate", &kBladeEnc, {"in.wav", "mp3/in.mp3", "-br"}},
                    BadUsage{"l3enc_rate_in_kbps", &kBladeEnc, {"in.wav", "mp3/in.mp3", "-br", "128"}},
                    BadUsage{"l3enc_rate_not_listed", &kBladeEnc, {"in.wav", "mp3/in.mp3", "-br", "100000"}},
                    BadUsage{"l3enc_one_file", &kBladeEnc, {"in.wav", "-br", "128000"}},
                    BadUsage{"l3enc_bladeenc_switch", &kBladeEnc, {"in.wav", "mp3/in.mp3", "-br", "128000", "-mono"}},
                    BadUsage{"plugger_no_rate", &kPlugger, {"in.wav", "mp3/in.mp3"}},
                    BadUsage{"plugger_missing_rate", &kPlugger, {"in.wav", "mp3/in.mp3", "-b"}},
                    BadUsage{"plugger_rate_not_listed", &kPlugger, {"-b", "129", "in.wav", "mp3/in.mp3"}},
                    BadUsage{"plugger_unknown_switch", &kPlugger, {"-b", "128", "-q", "in.wav", "mp3/in.mp3"}},
                    BadUsage{"plugger_one_file", &kPlugger, {"-b", "128", "in.wav"}},
                    BadUsage{"plugger_three_files", &kPlugger, {"-b", "128", "in.wav", "mp3/a.mp3", "mp3/b.mp3"}}),
    CaseName());

struct Help {
    const char* name;
    const std::string* program;
    std::vector<std::string> switches;
};
using HelpText = CaseTest<Help>;

TEST_P(HelpText, ListsEverySwitchInFrench)
{
    const Outcome r = run(*GetParam().program, {"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Utilisation"), std::string::npos) << r.out;
    for (const auto& s : GetParam().switches)
        EXPECT_NE(r.out.find(" " + s), std::string::npos) << s;
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Encoders, HelpText,
                         testing::Values(Help{"BladeEnc", &kBladeEnc, {"-320", "-mono", "-crc", "-prio=", "-delete", "-quit", "-outdir=", "-br", "-dm"}},
                                         Help{"Plugger", &kPlugger, {"-b", "-dm", "-z", "-c"}}),
                         CaseName());

} // namespace enctest
