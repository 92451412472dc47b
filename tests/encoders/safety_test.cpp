// What the encoders do with sources, outputs and failures: "-delete" and
// its read-back, signals mid-run, closed outputs, size limits, outputs that
// are not files, bad input and bad usage.
#include "readonlyfolder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace enctest {

class EncoderRun : public testing::Test {
protected:
    TempFolder dir;
};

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

INSTANTIATE_TEST_SUITE_P(Encoders, Kill, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Signals that land in a run of many short files, at any moment and on any
// of its threads, never leave a temporary file, nor a partial MP3.
using SignalsMidRun = CaseTest<int>;

TEST_P(SignalsMidRun, NeverLeaveATemporaryFile)
{
    const int sig = GetParam();
    fs::create_directory(dir / "mp3");
    for (int i = 0; i < 40; ++i)
        writeSound(dir / ("s" + std::to_string(i) + ".wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.05});
    std::mt19937 random(static_cast<unsigned>(sig));
    for (int round = 0; round < 15; ++round) {
        for (const std::string& name : filesIn(dir / "mp3"))
            fs::remove(dir / "mp3" / name);
        const pid_t pid = start(kBladeEnc, {"*.wav", "-outdir=mp3"}, dir.path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (filesIn(dir / "mp3").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        kill(pid, sig);
        const Outcome r = wait(pid);
        EXPECT_TRUE(r.signal == sig || r.exitCode == 0) << "round " << round;
        for (const std::string& name : filesIn(dir / "mp3")) {
            EXPECT_TRUE(name.ends_with(".mp3")) << "round " << round << ": " << name << " left";
            if (name.ends_with(".mp3")) {
                EXPECT_TRUE(readHeaders(dir / "mp3" / name).clean) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, SignalsMidRun, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A standard output whose reader went away (as after "| head -1"), or that
// is not open at all, stops nothing and gets into no MP3.
using StandardOutputs = CaseTest<bool>;

TEST_P(StandardOutputs, LoseOnlyTheMessages)
{
    const bool readerGone = GetParam();
    const std::set<std::string> sources{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"};
    for (const std::string& name : sources)
        writeSound(dir / name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3});
    int fds[2] = {-1, -1};
    if (readerGone) {
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
    }
    const Outcome r = run(kBladeEnc, {"*.wav"}, dir.path(), readerGone ? fds[1] : kClosedOutput);
    if (readerGone)
        close(fds[1]);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> expected = sources;
    for (const std::string& name : sources) {
        const std::string mp3 = fs::path(name).replace_extension(".mp3").string();
        expected.insert(mp3);
        EXPECT_TRUE(readHeaders(dir / mp3).clean) << mp3;
    }
    EXPECT_EQ(filesIn(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Encoders, StandardOutputs, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "reader_gone" : "closed");
});

TEST_F(EncoderRun, AFileSizeLimitIsAWriteError)
{
    writeSound(dir / "in.wav", {}); // its MP3 takes about 16 kB
    const Outcome r = run("/usr/bin/prlimit", {"--fsize=8192", kBladeEnc, "-delete", "in.wav"}, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("in.wav"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("trop grand"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.wav"});
}

// An output that exists and is not a regular file (a FIFO, a device, a link
// to one) is never replaced.
struct NodeCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    std::string node;
    mode_t kind; // S_IFIFO, S_IFCHR (the null device's numbers) or S_IFLNK (to /dev/null)
};

using NonRegularOutputs = CaseTest<NodeCase>;

TEST_P(NonRegularOutputs, AreRefusedAndKept)
{
    const NodeCase& c = GetParam();
    writeSound(dir / "in.wav", {});
    const fs::path node = dir / c.node;
    if (c.kind == S_IFIFO)
        ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
    else if (c.kind == S_IFLNK)
        fs::create_symlink("/dev/null", node);
    else if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";

    const Outcome r = run(*c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.node), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    if (c.kind == S_IFLNK) {
        EXPECT_EQ(fs::read_symlink(node), "/dev/null");
    }
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, NonRegularOutputs,
    testing::Values(NodeCase{"plugger_fifo", &kPlugger, {"-b", "128", "in.wav", "tube.mp3"}, "tube.mp3", S_IFIFO},
                    NodeCase{"l3enc_fifo", &kBladeEnc, {"in.wav", "tube.mp3", "-br", "128000"}, "tube.mp3", S_IFIFO},
                    NodeCase{"bladeenc_fifo_named_like_the_mp3", &kBladeEnc, {"-delete", "in.wav"}, "in.mp3", S_IFIFO},
                    NodeCase{"plugger_link_to_dev_null", &kPlugger, {"-b", "128", "in.wav", "null.mp3"}, "null.mp3", S_IFLNK},
                    NodeCase{"bladeenc_device_node", &kBladeEnc, {"-delete", "in.wav"}, "in.mp3", S_IFCHR}),
    CaseName());

// "-delete" decodes the MP3 again before it removes a source. A tone above
// what a 64 kbit/s MP3 keeps decodes as silence: the source stays.
TEST_F(EncoderRun, DeleteKeepsASourceWhoseMp3LostItsSound)
{
    writeSound(dir / "aigu.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.5, 0.5, 12000});
    const Outcome r = run(kBladeEnc, {"-64", "-delete", "aigu.wav"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("muet"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"aigu.wav"});
}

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
                         testing::Values(Help{"BladeEnc", &kBladeEnc, {"-320", "-mono", "-crc", "-prio=", "-delete", "-quit", "-outdir=", "-br", "-dm", "kHz", "ID3v2", "ENCODEUR_PROGRESS_FD"}},
                                         Help{"Plugger", &kPlugger, {"-b", "-dm", "-z", "-c", "kHz", "ID3v2", "ENCODEUR_PROGRESS_FD"}}),
                         CaseName());

} // namespace enctest
