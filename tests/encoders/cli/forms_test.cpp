// The command-line forms of the two programs, each switch heard in the
// MP3; and the priority each asks for, set on the whole encoder.
#include "support.h"

#include "bitrates.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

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

// The three command-line forms. "{in}", "{out}" and "{outdir}" stand for the
// input, the expected MP3 and its folder.
struct FormCase {
    const char* name;
    // The address is kept and followed only in the test body, so building the table of cases does
    // not depend on the string being constructed already.
    const std::string* program;
    std::vector<std::string> args;
    // In kbit/s, as read back from the headers, even where the switch counts in bit/s: "-br 56000"
    // is expected as 56.
    int kbps;
    bool mono;
    bool crc;
};

using CommandForms = CaseTest<FormCase>;

// Replaces the first occurrence of each key in each argument, working on a copy: with a folder
// /t/mp3, "-outdir={outdir}" becomes "-outdir=/t/mp3". The closing brace is part of the key, so
// "{out}" does not match inside "{outdir}".
std::vector<std::string> substitute(const std::vector<std::string>& args,
                                    const std::vector<std::pair<std::string, std::string>>& values)
{
    std::vector<std::string> out;
    for (std::string a : args) {
        for (const auto& [key, value] : values) {
            if (const auto at = a.find(key); at != std::string::npos)
                a.replace(at, key.size(), value);
        }
        out.push_back(a);
    }
    return out;
}

TEST_P(CommandForms, WriteWhatTheSwitchesAsk)
{
    const FormCase& c = GetParam();
    const Sound sound;
    writeSound(dir / "in.wav", sound);
    fs::create_directory(dir / "mp3");
    const fs::path mp3 = dir / "mp3" / "in.mp3";

    const auto args = substitute(c.args, {{"{in}", (dir / "in.wav").string()},
                                          {"{outdir}", (dir / "mp3").string()},
                                          {"{out}", mp3.string()}});
    const Outcome r = run(*c.program, args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Equality, not mere presence: a temporary file left beside the MP3 fails the test too.
    EXPECT_EQ(filesIn(dir / "mp3"), std::set<std::string>{"in.mp3"});

    const Mp3Headers h = readHeaders(mp3);
    EXPECT_TRUE(h.clean);
    // Comparing with a set of one value also fails when the headers show a second bitrate; the
    // mode and CRC checks below work the same way.
    EXPECT_EQ(h.bitrates, std::set<int>{c.kbps});
    EXPECT_EQ(h.mono, std::set<bool>{c.mono});
    EXPECT_EQ(h.crc, std::set<bool>{c.crc});
    expectSoundsLike(mp3, dir / "in.wav", expectation(sound, c.mono ? kStereoToMono : Mix{}));
}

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

// The priority asked is the nice value of every thread of the encoder while
// it encodes (read from /proc; raising it needs root).
struct PriorityCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    int nice;
};

using Priorities = CaseTest<PriorityCase>;

// One value per thread listed under the process's task folder. If that folder cannot be opened,
// the error code yields an empty range instead of an exception, and the empty result is caught by
// the caller's assertion.
std::vector<int> niceValues(pid_t pid)
{
    std::vector<int> values;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string stat = slurp(task.path() / "stat");
        // The name stands in parentheses and may itself hold spaces or a ")", so counting starts
        // after the last one. Text without any, such as an empty read, is skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: state, then fifteen fields, then the nice value.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // Each extraction overwrites the field, so after seventeen of them it holds the nice
        // value.
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

TEST_P(Priorities, SetTheNiceValueOfTheEncoder)
{
    const PriorityCase& c = GetParam();
    // A lower nice value is a higher priority: from 0, asking for -5 needs root, asking for 5 does
    // not.
    if (c.nice < getpriority(PRIO_PROCESS, 0) && geteuid() != 0)
        GTEST_SKIP() << "only root may raise a priority";
    // Thirty seconds of sound, to keep the encoder busy while its threads are read.
    writeSound(dir / "long.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30.0});
    fs::create_directory(dir / "mp3");

    const pid_t pid = start(*c.program, c.args, dir.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first file in the folder shows that encoding has begun; the deadline keeps an encoder
    // that writes nothing from hanging the test.
    while (filesIn(dir / "mp3").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<int> nice = niceValues(pid); // while its temporary file exists
    // Stopped and waited for before the assertions, since a failed ASSERT returns at once and
    // would leave the encoder running.
    kill(pid, SIGTERM);
    wait(pid);
    // Without this, the loop below would pass with no thread checked.
    ASSERT_FALSE(nice.empty());
    for (int value : nice)
        EXPECT_EQ(value, c.nice);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Priorities,
    testing::Values(PriorityCase{"bladeenc_highest", &kBladeEnc, {"-prio=highest", "long.wav", "-outdir=mp3"}, -10},
                    PriorityCase{"bladeenc_higher", &kBladeEnc, {"-prio=higher", "long.wav", "-outdir=mp3"}, -5},
                    PriorityCase{"bladeenc_lower", &kBladeEnc, {"-prio=lower", "long.wav", "-outdir=mp3"}, 5},
                    PriorityCase{"bladeenc_lowest", &kBladeEnc, {"-prio=lowest", "long.wav", "-outdir=mp3"}, 10},
                    PriorityCase{"bladeenc_idle", &kBladeEnc, {"-prio=idle", "long.wav", "-outdir=mp3"}, 19},
                    PriorityCase{"plugger_higher", &kPlugger, {"-b", "128", "-z", "long.wav", "mp3/long.mp3"}, -5}),
    CaseName());

} // namespace enctest
