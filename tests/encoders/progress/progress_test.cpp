// Progress: the lines the encoders write on the window's progress channel
// (read back with the window's own parser), what a closed or bad channel
// does (nothing to the encoding), and the line a terminal shows.
#include "support.h"

#include "progressline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace enctest {

using progressline::Event;
using progressline::Kind;

// A channel the program writes into: a file of the test's, handed over as
// descriptor 7.
constexpr int kChannelFd = 7;

struct ChannelRun {
    Outcome outcome;
    std::vector<Event> events;
};

ChannelRun runWithChannel(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                          const fs::path& channelFile, const std::vector<std::string>& environment = {})
{
    const int fd = open(channelFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open the channel file");
    RunOptions options;
    options.environment = environment;
    options.environment.push_back("ENCODEUR_PROGRESS_FD=" + std::to_string(kChannelFd));
    options.descriptors = {{fd, kChannelFd}};
    ChannelRun r{run(program, args, cwd, options), {}};
    close(fd);

    const std::string bytes = slurp(channelFile);
    progressline::LineReader reader;
    reader.append(bytes);
    while (const auto line = reader.nextLine()) {
        const auto event = progressline::parse(*line);
        EXPECT_TRUE(event) << "not a progress line: " << *line;
        if (event)
            r.events.push_back(*event);
    }
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << "the last line is not ended";
    return r;
}

// What the channel should say of an input: "done" and the output, or
// "failed" and a piece of the reason.
struct Ending {
    Kind kind;
    std::string detail;
};

struct ChannelCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args; // "{dir}" stands for the test folder
    int exitCode;
    std::map<std::string, Ending> endings; // by input as named on the channel ("{dir}" as above)
    std::set<std::string> refused = {};   // inputs refused before any work: no "start"
};

using Channel = CaseTest<ChannelCase>;

// What the channel told of each input: how many times it started, and its
// ending. Every input starts before it ends and ends once; the progress never
// goes back, and ends the run at 1000.
struct Story {
    std::map<std::string, int> starts;
    std::map<std::string, Ending> endings;
};

Story storyOf(const std::vector<Event>& events)
{
    Story story;
    int lastProgress = -1;
    for (const Event& e : events) {
        switch (e.kind) {
        case Kind::Start:
            ++story.starts[e.input];
            EXPECT_EQ(story.endings.count(e.input), 0u) << e.input << " starts after its end";
            break;
        case Kind::Progress:
            EXPECT_GE(e.permille, lastProgress);
            lastProgress = e.permille;
            break;
        case Kind::Done:
        case Kind::Failed:
            EXPECT_TRUE(story.endings.emplace(e.input, Ending{e.kind, e.detail}).second) << e.input << " ends twice";
            break;
        }
    }
    EXPECT_FALSE(events.empty());
    if (!events.empty()) {
        EXPECT_EQ(events.back(), progressline::progress(1000));
    }
    return story;
}

std::string withDir(std::string text, const fs::path& dir)
{
    if (const auto at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, dir.string());
    return text;
}

TEST_P(Channel, TellsEachInputAndTheWholeRun)
{
    const ChannelCase& c = GetParam();
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0};
    fs::create_directory(dir / "sons");
    fs::create_directory(dir / "mp3");
    for (const char* name : {"a.wav", "b.aiff", "tab\tet\nligne.wav"})
        writeSound(dir / "sons" / name, sound);
    writeSound(dir / "sons" / "a.aif", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, 1.0});
    writeText(dir / "sons" / "abîmé.wav", "RIFF, mais pas du son");
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(withDir(a, dir.path()));

    const ChannelRun r = runWithChannel(*c.program, args, dir / "sons", dir / "canal.txt");
    EXPECT_EQ(r.outcome.exitCode, c.exitCode) << r.outcome.err;

    auto [starts, endings] = storyOf(r.events);
    std::map<std::string, Ending> expected;
    for (const auto& [input, ending] : c.endings)
        expected.emplace(withDir(input, dir.path()), Ending{ending.kind, withDir(ending.detail, dir.path())});
    ASSERT_EQ(endings.size(), expected.size());
    for (const auto& [input, ending] : expected) {
        ASSERT_EQ(endings.count(input), 1u) << "no ending for " << input;
        const Ending& got = endings.at(input);
        EXPECT_EQ(starts[input], c.refused.count(input) ? 0 : 1) << input;
        if (ending.kind == Kind::Done) {
            EXPECT_EQ(got.kind, Kind::Done) << input << ": " << got.detail;
            EXPECT_EQ(got.detail, ending.detail);
            const fs::path mp3 = fs::path(got.detail).is_absolute() ? fs::path(got.detail) : dir / "sons" / got.detail;
            EXPECT_TRUE(readHeaders(mp3).clean) << mp3;
        } else {
            EXPECT_EQ(got.kind, Kind::Failed) << input;
            EXPECT_NE(got.detail.find(ending.detail), std::string::npos) << got.detail;
            // The same reason as on standard error.
            EXPECT_NE(r.outcome.err.find("« " + input + " » : " + got.detail), std::string::npos) << r.outcome.err;
        }
    }
}

// A long file, cut into blocks, among short ones on two threads: the
// threads share the blocks and the short files, and the channel still tells
// each input once and the whole run in order.
TEST(ChannelWithBlocks, TellsALongFileAmongShortOnes)
{
    TempFolder dir;
    const Sound longSound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 35.0};
    const Sound shortSound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.5};
    writeSound(dir / "b-long.wav", longSound);
    for (const char* name : {"a.wav", "c.wav", "d.wav"})
        writeSound(dir / name, shortSound);

    const ChannelRun r = runWithChannel(kBladeEnc, {"*.wav"}, dir.path(), dir / "canal.txt", {"ENCODEUR_THREADS=2"});
    ASSERT_EQ(r.outcome.exitCode, 0) << r.outcome.err;
    auto [starts, endings] = storyOf(r.events);
    EXPECT_EQ(starts, (std::map<std::string, int>{{"a.wav", 1}, {"b-long.wav", 1}, {"c.wav", 1}, {"d.wav", 1}}));
    for (const char* name : {"a", "b-long", "c", "d"}) {
        const std::string input = std::string(name) + ".wav", mp3 = std::string(name) + ".mp3";
        ASSERT_EQ(endings.count(input), 1u) << input;
        EXPECT_EQ(endings.at(input).kind, Kind::Done) << endings.at(input).detail;
        EXPECT_EQ(endings.at(input).detail, mp3);
        const Sound& sound = input == "b-long.wav" ? longSound : shortSound;
        expectSoundsLike(dir / mp3, dir / input, soundcheck::sameChannels(pitchesOf(sound)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Channel,
    testing::Values(
        ChannelCase{"plugger_one_file",
                    &kPlugger,
                    {"-b", "128", "a.wav", "../mp3/a.mp3"},
                    0,
                    {{"a.wav", {Kind::Done, "../mp3/a.mp3"}}}},
        ChannelCase{"plugger_variable_bitrate",
                    &kPlugger,
                    {"-V", "2", "a.wav", "../mp3/a.mp3"},
                    0,
                    {{"a.wav", {Kind::Done, "../mp3/a.mp3"}}}},
        // The window hands the chosen file and its MP3 by their full paths.
        ChannelCase{"l3enc_full_paths",
                    &kBladeEnc,
                    {"{dir}/sons/b.aiff", "{dir}/mp3/b.mp3", "-br", "128000"},
                    0,
                    {{"{dir}/sons/b.aiff", {Kind::Done, "{dir}/mp3/b.mp3"}}}},
        // The window's "all files": names relative to the current folder,
        // one that is no sound, one with a tab and a line feed.
        ChannelCase{"folder_of_files",
                    &kBladeEnc,
                    {"-128", "-quit", "*.wav", "*.aif", "-outdir={dir}/mp3"},
                    1,
                    {{"a.wav", {Kind::Done, "{dir}/mp3/a.mp3"}},
                     {"a.aif", {Kind::Failed, "ignoré"}},
                     {"b.aiff", {Kind::Done, "{dir}/mp3/b.mp3"}},
                     {"tab\tet\nligne.wav", {Kind::Done, "{dir}/mp3/tab\tet\nligne.mp3"}},
                     {"abîmé.wav", {Kind::Failed, "fichier son illisible"}}},
                    {"a.aif"}},
        ChannelCase{"plugger_failure",
                    &kPlugger,
                    {"-b", "128", "abîmé.wav", "../mp3/abîmé.mp3"},
                    1,
                    {{"abîmé.wav", {Kind::Failed, "fichier son illisible"}}}},
        ChannelCase{"output_refused",
                    &kPlugger,
                    {"-b", "128", "a.wav", "."},
                    1,
                    {{"a.wav", {Kind::Failed, "c'est un dossier"}}},
                    {"a.wav"}},
        // An output folder that cannot be made: every input refused, why.
        ChannelCase{"output_folder_impossible",
                    &kBladeEnc,
                    {"-delete", "a.wav", "b.aiff", "-outdir=a.wav/mp3"},
                    1,
                    {{"a.wav", {Kind::Failed, "« a.wav » existe et n'est pas un dossier ; source conservée"}},
                     {"b.aiff", {Kind::Failed, "« a.wav » existe et n'est pas un dossier ; source conservée"}}},
                    {"a.wav", "b.aiff"}}),
    CaseName());

// A channel that cannot be written stops nothing, and nothing meant for it
// gets into an MP3 or any other file (a number that names no open
// descriptor when the program starts is no channel at all).
struct BadChannelCase {
    const char* name;
    std::string value; // of ENCODEUR_PROGRESS_FD
    enum { None, ReaderGone, ReadOnly } descriptor;
};

using BadChannels = CaseTest<BadChannelCase>;

TEST_P(BadChannels, StopNothing)
{
    const BadChannelCase& c = GetParam();
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0};
    writeSound(dir / "a.wav", sound);
    writeSound(dir / "b.wav", sound);
    writeText(dir / "lecture.txt", "");

    RunOptions options;
    options.environment = {"ENCODEUR_PROGRESS_FD=" + c.value};
    int fds[2] = {-1, -1};
    if (c.descriptor == BadChannelCase::ReaderGone) {
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        close(fds[0]);
        fds[0] = -1;
        options.descriptors = {{fds[1], kChannelFd}};
    } else if (c.descriptor == BadChannelCase::ReadOnly) {
        fds[1] = open((dir / "lecture.txt").c_str(), O_RDONLY | O_CLOEXEC);
        options.descriptors = {{fds[1], kChannelFd}};
    }
    const Outcome r = run(kBladeEnc, {"a.wav", "b.wav"}, dir.path(), options);
    if (fds[1] >= 0)
        close(fds[1]);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a.wav", "b.wav", "a.mp3", "b.mp3", "lecture.txt"}));
    EXPECT_EQ(slurp(dir / "lecture.txt"), "");
    for (const char* mp3 : {"a.mp3", "b.mp3"}) {
        EXPECT_TRUE(readHeaders(dir / mp3).clean) << mp3;
        expectSoundsLike(dir / mp3, dir / "a.wav", soundcheck::sameChannels(pitchesOf(sound)));
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, BadChannels,
                         testing::Values(BadChannelCase{"reader_gone", std::to_string(kChannelFd), BadChannelCase::ReaderGone},
                                         BadChannelCase{"read_only", std::to_string(kChannelFd), BadChannelCase::ReadOnly},
                                         BadChannelCase{"not_open", "4", BadChannelCase::None},
                                         BadChannelCase{"not_a_number", "sept", BadChannelCase::None}),
                         CaseName());

// A reader that stops reading the channel never stops the encoding. A run
// of eight files, one of them cut into blocks on two threads, writes into a
// pipe made as small as the system allows (a page, less than the run's
// lines): the reader takes nothing until every MP3 is in place and then
// takes everything (it gets every "done" line, and the final progress), or
// never reads at all (the run still ends, its MP3 files whole).
struct StallCase {
    const char* name;
    bool resumes;
};

using StalledReader = CaseTest<StallCase>;

using Clock = std::chrono::steady_clock;
// Far beyond what the run takes, even on a loaded machine.
constexpr auto kGenerousWait = std::chrono::seconds(180);

// Waits for `pid` until `deadline`; past it, kills the program and returns
// nothing.
std::optional<Outcome> waitUntil(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        // Looked at without reaping it: wait() does that.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return wait(pid);
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            wait(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Everything the pipe gives until its end, or until `deadline`.
std::string readUntilEnd(int fd, Clock::time_point deadline)
{
    std::string bytes;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

TEST_P(StalledReader, NeverStopsTheEncoding)
{
    const StallCase& c = GetParam();
    const Sound longSound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 35.0};
    const Sound shortSound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.5};
    // Long names: a few lines fill the pipe.
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back(std::to_string(i) + std::string(240, 'x'));
        writeSound(dir / (names.back() + ".wav"), i == 0 ? longSound : shortSound);
    }
    fs::create_directory(dir / "mp3");

    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    RunOptions options;
    options.environment = {"ENCODEUR_PROGRESS_FD=" + std::to_string(kChannelFd), "ENCODEUR_THREADS=2"};
    options.descriptors = {{ends[1], kChannelFd}};
    const pid_t pid = start(kBladeEnc, {"*.wav", "-outdir=" + (dir / "mp3").string()}, dir.path(), options);
    close(ends[1]);

    const auto deadline = Clock::now() + kGenerousWait;
    std::string bytes;
    if (c.resumes) {
        const auto mp3Count = [&] {
            const std::set<std::string> files = filesIn(dir / "mp3");
            return std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".mp3"); });
        };
        while (mp3Count() < 8 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(mp3Count(), 8) << "the encoding stalled";
        bytes = readUntilEnd(ends[0], deadline);
    }
    const std::optional<Outcome> r = waitUntil(pid, deadline);
    close(ends[0]);
    ASSERT_TRUE(r) << "the run never ended";
    EXPECT_EQ(r->exitCode, 0);
    for (int i = 0; i < 8; ++i) {
        const fs::path mp3 = dir / "mp3" / (names[i] + ".mp3");
        const Sound& sound = i == 0 ? longSound : shortSound;
        expectSoundsLike(mp3, dir / (names[i] + ".wav"), soundcheck::sameChannels(pitchesOf(sound)));
    }
    if (!c.resumes)
        return;

    progressline::LineReader reader;
    reader.append(bytes);
    std::vector<Event> events;
    while (const auto line = reader.nextLine()) {
        if (const auto event = progressline::parse(*line))
            events.push_back(*event);
    }
    const Story story = storyOf(events);
    for (const std::string& name : names) {
        ASSERT_EQ(story.endings.count(name + ".wav"), 1u) << name;
        EXPECT_EQ(story.endings.at(name + ".wav").kind, Kind::Done);
        EXPECT_EQ(story.endings.at(name + ".wav").detail, (dir / "mp3" / (name + ".mp3")).string());
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, StalledReader,
                         testing::Values(StallCase{"resumes_once_the_mp3_files_are_in_place", true},
                                         StallCase{"never_reads", false}),
                         CaseName());

// The channel never changes the descriptor it is handed, whose description
// other processes may share (a shell left with a non-blocking terminal
// fails its next read): a pipe or a terminal is opened again for the
// channel, and the lines still arrive.
struct HandedCase {
    const char* name;
    bool terminal;
};

using HandedDescriptors = CaseTest<HandedCase>;

TEST_P(HandedDescriptors, AreLeftAsTheyWere)
{
    const HandedCase& c = GetParam();
    writeSound(dir / "a.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0});
    int reader = -1, writer = -1;
    if (c.terminal) {
        ASSERT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
        fcntl(reader, F_SETFD, FD_CLOEXEC);
        fcntl(writer, F_SETFD, FD_CLOEXEC);
    } else {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        writer = ends[1];
    }
    const int flagsBefore = fcntl(writer, F_GETFL);
    RunOptions options;
    options.environment = {"ENCODEUR_PROGRESS_FD=" + std::to_string(kChannelFd)};
    options.descriptors = {{writer, kChannelFd}};
    const Outcome r = run(kBladeEnc, {"a.wav"}, dir.path(), options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fcntl(writer, F_GETFL), flagsBefore);
    EXPECT_EQ(fcntl(writer, F_GETFL) & O_NONBLOCK, 0);

    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    std::string lines;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        lines.append(buffer, static_cast<std::size_t>(n));
    EXPECT_NE(lines.find("done\ta.wav\ta.mp3"), std::string::npos) << lines;
    close(reader);
    close(writer);
}

INSTANTIATE_TEST_SUITE_P(Encoders, HandedDescriptors,
                         testing::Values(HandedCase{"pipe", false}, HandedCase{"terminal", true}), CaseName());

// The program run on a pseudo-terminal as its standard output and error
// (100 columns): everything it wrote there.
std::string runOnTerminal(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("no pseudo-terminal");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    RunOptions options;
    options.stdoutFd = slave;
    options.stderrFd = slave;
    std::string text;
    // The program blocks when the terminal's buffer is full: read as it goes.
    const pid_t pid = start(program, args, cwd, options);
    close(slave);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program and every copy of the terminal are gone
    }
    close(master);
    EXPECT_EQ(wait(pid).exitCode, 0) << text;
    return text;
}

// The pieces of what a terminal received, cut at each carriage return or
// line feed (a terminal turns a program's "\n" into "\r\n").
std::vector<std::string> piecesOf(const std::string& text)
{
    std::vector<std::string> pieces(1);
    for (char ch : text) {
        if (ch == '\r' || ch == '\n')
            pieces.emplace_back();
        else
            pieces.back() += ch;
    }
    return pieces;
}

bool blank(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> sources;
    std::string firstWhat; // the end of the first progress line
    std::string lastWhat;  // the end of the final line
};

using TerminalLine = CaseTest<TerminalCase>;

TEST_P(TerminalLine, UpdatesInPlaceAndStays)
{
    const TerminalCase& c = GetParam();
    for (const std::string& name : c.sources)
        writeSound(dir / name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3.0});
    const std::string text = runOnTerminal(kBladeEnc, c.args, dir.path());

    // The line is drawn in place: after a carriage return, never a line feed.
    const std::vector<std::string> pieces = piecesOf(text);
    std::vector<std::string> lines; // the progress lines drawn, in order
    for (const std::string& p : pieces) {
        if (p.find("× temps réel") != std::string::npos)
            lines.push_back(p);
    }
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_TRUE(lines.front().starts_with("  0 %  --× temps réel  reste --:--  ")) << lines.front();
    EXPECT_TRUE(lines.front().ends_with(c.firstWhat)) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("100 %  ")) << lines.back();
    EXPECT_NE(lines.back().find("× temps réel  en 0:"), std::string::npos) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(c.lastWhat)) << lines.back();
    for (const std::string& line : lines) // within the terminal's width
        EXPECT_LE(std::count_if(line.begin(), line.end(), [](char ch) { return (ch & 0xC0) != 0x80; }), 99) << line;

    // The final line stays: a line feed follows it, and nothing after.
    EXPECT_TRUE(text.ends_with(lines.back() + "\r\n")) << text;

    // Each message stands on a line of its own: the progress line is wiped
    // (blanks after a carriage return) before it.
    for (const std::string& source : c.sources) {
        const std::string message = "« " + source + " » -> « " + fs::path(source).replace_extension(".mp3").string() + " »";
        const auto at = text.find(message);
        ASSERT_NE(at, std::string::npos) << text;
        const auto lineStart = text.rfind('\r', at);
        ASSERT_NE(lineStart, std::string::npos);
        EXPECT_EQ(lineStart + 1, at) << "the message does not start its line";
        const auto before = text.rfind('\r', lineStart - 1);
        EXPECT_TRUE(blank(text.substr(before + 1, lineStart - before - 1))) << "the progress line was not wiped";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, TerminalLine,
    testing::Values(TerminalCase{"one_file", {"son.wav"}, {"son.wav"}, "son.wav", "son.wav"},
                    TerminalCase{"three_files", {"*.wav"}, {"a.wav", "b.wav", "c.wav"}, "1/3", "3/3 fichiers encodés"}),
    CaseName());

// Names holding control characters reach the terminal escaped, as "ls -b"
// shows them, in every message (on standard output and error) and in the
// progress line: never a raw byte a terminal would act on (a new title, a
// colour, a carriage return over the line) or choke on (not UTF-8).
struct HostileName {
    const char* name;
    std::string raw;
    std::string shown;
};

using HostileNames = CaseTest<HostileName>;

// What in `text` a terminal would take for a control: a C0 character (but
// the line ends the program writes itself, when `lineEnds`), DEL, a C1
// character, a byte that is not UTF-8. Empty when there is none.
std::string rawControls(const std::string& text, bool lineEnds)
{
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        for (std::size_t k = 1; k < length; ++k)
            length = (next(k) & 0xC0) == 0x80 ? length : 0;
        const bool control = (b < 0x20 && b != '\n' && (b != '\r' || !lineEnds)) || b == 0x7F ||
                             (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F);
        if (length == 0 || control) {
            found += "byte " + std::to_string(b) + " at " + std::to_string(i) + "; ";
            length = 1;
        }
        i += length - 1;
    }
    return found;
}

TEST_P(HostileNames, ReachTheTerminalEscaped)
{
    const HostileName& c = GetParam();
    writeSound(dir / (c.raw + ".wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3.0});
    writeText(dir / (c.raw + "-abîmé.wav"), "pas du son");

    // Encoded, not sound, a pattern that matches nothing.
    const Outcome r = run(kBladeEnc, {c.raw + ".wav", c.raw + "-abîmé.wav", c.raw + "*.rien"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("« " + c.shown + ".wav » -> « " + c.shown + ".mp3 »"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("« " + c.shown + "-abîmé.wav » : fichier son illisible"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("aucun fichier ne correspond à « " + c.shown + "*.rien »"), std::string::npos) << r.err;
    EXPECT_EQ(rawControls(r.out + r.err, false), "") << r.out << r.err;
    EXPECT_TRUE(readHeaders(dir / (c.raw + ".mp3")).clean);

    // A switch of that name.
    const Outcome usage = run(kBladeEnc, {"-" + c.raw, c.raw + ".wav"}, dir.path());
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("option « -" + c.shown + " » inconnue"), std::string::npos) << usage.err;
    EXPECT_EQ(rawControls(usage.err, false), "") << usage.err;

    // The progress line and the messages on a terminal.
    const std::string text = runOnTerminal(kBladeEnc, {c.raw + ".wav"}, dir.path());
    EXPECT_EQ(rawControls(text, true), "") << text;
    EXPECT_EQ(text.find(c.raw), std::string::npos) << text;
    std::vector<std::string> lines;
    for (const std::string& piece : piecesOf(text)) {
        if (piece.find("× temps réel") != std::string::npos)
            lines.push_back(piece);
    }
    ASSERT_FALSE(lines.empty()) << text;
    EXPECT_TRUE(lines.back().ends_with(c.shown + ".wav")) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, HostileNames,
    testing::Values(HostileName{"terminal_title", "\x1b]0;titre\a", "\\033]0;titre\\a"},
                    HostileName{"colour", "\x1b[31mrouge\x1b[0m", "\\033[31mrouge\\033[0m"},
                    HostileName{"carriage_return_tab_line_feed", "avant\rapr\xc3\xa8s\tfin\nligne", "avant\\rapr\xc3\xa8s\\tfin\\nligne"},
                    HostileName{"c1_csi_in_utf8", "\xc2\x9b" "2J", "\\302\\2332J"},
                    HostileName{"latin1_not_utf8", "caf\xe9\x9b" "2J", "caf\\351\\2332J"},
                    HostileName{"del_and_backslash", "a\x7f\\b", "a\\177\\\\b"}),
    CaseName());

// Logs and the window get no progress line: standard error that is no
// terminal holds the messages only.
TEST(TerminalLineAbsent, WhenStandardErrorIsNoTerminal)
{
    TempFolder dir;
    writeSound(dir / "son.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3.0});
    writeText(dir / "abîmé.wav", "pas du son");
    const Outcome r = run(kBladeEnc, {"son.wav", "abîmé.wav"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("temps réel"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace enctest
