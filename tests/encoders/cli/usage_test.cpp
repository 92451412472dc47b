// Bad command lines, "--help" and "--version", and a priority the system
// refuses.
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

// Bad command lines: exit status 2, a message (that says `says`, when
// given), nothing written, although the input exists and the output folder
// is writable.
struct BadUsage {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    const char* says = "";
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
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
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
                    BadUsage{"plugger_three_files", &kPlugger, {"-b", "128", "in.wav", "mp3/a.mp3", "mp3/b.mp3"}},
                    // Variable bitrate: a quality from 0 to 9, never with a bitrate.
                    BadUsage{"bladeenc_quality_and_bitrate", &kBladeEnc, {"-V", "2", "-192", "in.wav", "-outdir=mp3"}, "débit variable"},
                    BadUsage{"bladeenc_quality_above_nine", &kBladeEnc, {"-V", "10", "in.wav", "-outdir=mp3"}, "qualité « 10 »"},
                    BadUsage{"bladeenc_quality_not_a_number", &kBladeEnc, {"-Vx", "in.wav", "-outdir=mp3"}, "qualité « x »"},
                    BadUsage{"bladeenc_quality_missing", &kBladeEnc, {"in.wav", "-outdir=mp3", "-V"}, "après -V"},
                    BadUsage{"l3enc_quality", &kBladeEnc, {"in.wav", "mp3/in.mp3", "-br", "128000", "-V", "2"}, "débit variable"},
                    BadUsage{"plugger_quality_and_bitrate", &kPlugger, {"-V", "2", "-b", "128", "in.wav", "mp3/in.mp3"}, "débit variable"},
                    BadUsage{"plugger_quality_negative", &kPlugger, {"-V", "-1", "in.wav", "mp3/in.mp3"}, "qualité « -1 »"},
                    BadUsage{"plugger_quality_just_above_nine", &kPlugger, {"-V", "9,01", "in.wav", "mp3/in.mp3"}, "qualité « 9,01 »"},
                    BadUsage{"plugger_quality_two_decimal_marks", &kPlugger, {"-V", "2.5.1", "in.wav", "mp3/in.mp3"}, "qualité"}),
    CaseName());

// "--help" and "-h": every switch, in French, on one screen, and two
// examples at the end; the full detail is in the manual page it names. The
// switches are the ones the README's encoder section, the read-me and the
// manual page describe. "--version" names the program and its libraries.
struct Help {
    const char* name;
    const std::string* program;
    std::vector<std::string> switches;
};
using HelpText = CaseTest<Help>;

// The switches a help text lists: the leading words of its indented lines
// that start with "-" ("-prio=" of "-prio=NIVEAU", "-h" and "--help" of
// "-h, --help").
std::set<std::string> switchesListed(const std::string& help)
{
    std::set<std::string> found;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("  -"))
            continue;
        const std::string head = line.substr(2, line.find("  ", 2) - 2);
        for (auto at = head.find('-'); at != std::string::npos; at = head.find('-', at)) {
            const auto end = head.find_first_not_of("-abcdefghijklmnopqrstuvwxyzV0123456789=", at);
            found.insert(head.substr(at, end - at));
            at = end;
        }
    }
    return found;
}

// The manual page of an encoder, which is not on PATH: named after the
// package's command.
std::string manualPageName(const std::string& program)
{
    return "encodeur-mp3-" + program;
}

// A manual page's source as its reader sees the words: "\-" is "-", and
// font changes, unbreakable spaces and hyphenation marks go.
std::string manualPageText(const std::string& source)
{
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\\' || i + 1 == source.size()) {
            text += source[i];
            continue;
        }
        const char escape = source[++i];
        if (escape == '-')
            text += '-';
        else if (escape == '~')
            text += ' ';
        else if (escape == 'f' && i + 1 < source.size())
            ++i; // \fB, \fI, \fR, \fP
        else if (escape != '%' && escape != 'c' && escape != '&')
            text += source.substr(i - 1, 2);
    }
    return text;
}

// Whether `text` names the switch: not as the start of a longer one.
bool names(const std::string& text, const std::string& option)
{
    for (auto at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const char before = at > 0 ? text[at - 1] : ' ';
        const char after = at + option.size() < text.size() ? text[at + option.size()] : ' ';
        if (before != '-' && !std::isalnum(static_cast<unsigned char>(before)) &&
            (option.back() == '=' || (after != '=' && after != '-' && !std::isalnum(static_cast<unsigned char>(after)))))
            return true;
    }
    return false;
}

TEST_P(HelpText, ListsEverySwitchInFrenchAndEndsWithTwoExamples)
{
    const Outcome r = run(*GetParam().program, {"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Utilisation"), std::string::npos) << r.out;
    for (const auto& s : GetParam().switches)
        EXPECT_NE(r.out.find(" " + s), std::string::npos) << s;
    EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 30) << r.out;
    EXPECT_NE(r.out.find("man " + manualPageName(GetParam().name)), std::string::npos) << r.out;
    // The progress channel is the window's business, told in the README.
    EXPECT_EQ(r.out.find("ENCODEUR_PROGRESS_FD"), std::string::npos) << r.out;
    const Outcome h = run(*GetParam().program, {"-h"}, dir.path());
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_EQ(h.out, r.out);

    // The last part: "Exemples :", then two commands, each explained.
    const auto examples = r.out.rfind("\nExemples :\n");
    ASSERT_NE(examples, std::string::npos) << r.out;
    std::istringstream lines(r.out.substr(examples + 12));
    std::string line;
    int commands = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.starts_with("  ")) << line;
        commands += line.starts_with("  " + std::string(GetParam().name) + " ");
    }
    EXPECT_EQ(commands, 2) << r.out.substr(examples);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST_P(HelpText, AgreesWithTheReadmeLisezMoiAndManualPage)
{
    const Outcome r = run(*GetParam().program, {"--help"}, dir.path());
    const std::string readme = slurp(fs::path(SOURCE_DIR) / "README.md");
    const auto begin = readme.find("<!-- encoders:begin -->"), end = readme.find("<!-- encoders:end -->");
    ASSERT_LT(begin, end);
    const std::string section = readme.substr(begin, end - begin);
    const std::string lisezMoi = slurp(fs::path(SOURCE_DIR) / "app" / "lisez.moi");
    const fs::path pageSource = fs::path(SOURCE_DIR) / "man" / (manualPageName(GetParam().name) + ".1.in");
    ASSERT_TRUE(fs::is_regular_file(pageSource)) << pageSource;
    const std::string page = manualPageText(slurp(pageSource));
    const std::set<std::string> listed = switchesListed(r.out);
    EXPECT_GE(listed.size(), GetParam().switches.size() / 2) << r.out;
    for (const std::string& option : listed) {
        EXPECT_TRUE(names(section, option)) << option << " is not in the README's encoder section";
        EXPECT_TRUE(names(lisezMoi, option)) << option << " is not in lisez.moi";
        EXPECT_TRUE(names(page, option)) << option << " is not in " << pageSource;
    }
}

TEST_P(HelpText, VersionNamesTheProgramAndItsLibraries)
{
    const Outcome r = run(*GetParam().program, {"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with(std::string(GetParam().name) + " (Encodeur MP3) ")) << r.out;
    for (const char* library : {"libmp3lame", "libsndfile", "libmpg123"})
        EXPECT_NE(r.out.find(library), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Encoders, HelpText,
                         testing::Values(Help{"BladeEnc", &kBladeEnc, {"-320", "-V", "-mono", "-crc", "-prio=", "-delete", "-quit", "-outdir=", "-br", "-dm", "--version"}},
                                         Help{"Plugger", &kPlugger, {"-b", "-V", "-dm", "-z", "-c", "--version"}}),
                         CaseName());

// A priority the system refuses (raising it, for a user other than root)
// is said in French, and the encoding goes on.
TEST_F(EncoderRun, ARefusedPriorityIsSaidInFrench)
{
    fs::permissions(dir.path(), fs::perms::all);
    writeSound(dir / "in.wav", {});
    fs::permissions(dir / "in.wav", fs::perms::all);
    std::vector<std::string> command{kBladeEnc, "-prio=highest", "in.wav"};
    std::string program = kBladeEnc;
    if (geteuid() == 0) {
        program = "/usr/sbin/runuser";
        command.insert(command.begin(), {"-u", "nobody", "--"});
    } else {
        command.erase(command.begin());
    }
    const Outcome r = run(program, command, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("priorité « highest » refusée par le système (seul l'administrateur peut monter la priorité "
                         "d'un programme) ; l'encodage continue"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(readHeaders(dir / "in.mp3").clean);
}

} // namespace enctest
