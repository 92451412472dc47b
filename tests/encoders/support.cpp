/*
 * Runs encoder programs in child processes and checks the MP3 files they leave against their
 * sources and their own headers. Both run() overloads and both start() overloads go through one
 * spawn(), which settles arguments, environment and descriptors; reap() then turns the wait status
 * into an Outcome. The expect functions report through GoogleTest, so they belong in a test body.
 * The folder helpers let a test compare what was on disk before and after a run.
 */
#include "support.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace enctest {

// The comparison returns its findings as text, empty when the sounds agree, so the failure message
// lists every problem it reported. As an EXPECT, it lets the rest of the test go on.
void expectSoundsLike(const fs::path& mp3, const fs::path& source, const soundcheck::Expectation& expected)
{
    const std::string problems = soundcheck::compareWithSource(mp3.string(), source.string(), expected);
    EXPECT_TRUE(problems.empty()) << mp3 << " compared with " << source << ":\n" << problems;
}

soundcheck::Expectation expectation(const Sound& sound, const Mix& mix)
{
    // With an empty mix the value set by sameChannels stays as it is.
    soundcheck::Expectation e = soundcheck::sameChannels(pitchesOf(sound));
    if (!mix.empty())
        e.mix = mix;
    return e;
}

std::string slurp(const fs::path& path)
{
    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string,
    // just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the next reader
    // sees the whole text. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // A file that vanishes between the listing and the read stays in the map, with empty content.
    for (const std::string& name : filesIn(folder))
        files[name] = slurp(folder / name);
    return files;
}

namespace {

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const std::string& out, const std::string& err, const RunOptions& options = {})
{
    // These pointers borrow from program and args, which must stay unchanged until posix_spawn
    // returns. The const_cast is there because the call takes pointers to non-const char.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The caller's variables, but for those the options set.
    const auto setByOptions = [&](const std::string& variable) {
        // The name keeps its '=' so that only whole names match: an option "LANG=C" replaces the
        // caller's "LANG=fr" but leaves "LANGUAGE=fr" alone.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (const std::string& set : options.environment) {
            if (set.compare(0, name.size(), name) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        if (!setByOptions(*e))
            variables.emplace_back(*e);
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    // Points into the strings of variables, so nothing may be added to that vector from here on: a
    // reallocation would leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    // The child carries these actions out in the order they are added. The caller's own directory
    // and descriptors are untouched.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stdoutFd, STDOUT_FILENO);
    else if (options.stdoutFd == kClosedOutput)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any negative value sends the errors to the file err; unlike standard output, there is no
    // closed case here.
    if (options.stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Added last, so a pair whose target is 1 or 2 overrides the redirection set above.
    for (const auto& [from, to] : options.descriptors)
        posix_spawn_file_actions_adddup2(&actions, from, to); // the copy is inherited whatever `from`'s flags
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than -1 with errno.
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    return pid;
}

Outcome reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    Outcome r;
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}

} // namespace

Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd, int stdoutFd)
{
    RunOptions options;
    options.stdoutFd = stdoutFd;
    return run(program, args, cwd, options);
}

Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options)
{
    char outName[] = "/tmp/enctest-out-XXXXXX";
    char errName[] = "/tmp/enctest-err-XXXXXX";
    // mkstemp fills in the name and creates the file. Its descriptor is closed at once because the
    // child opens the file again by name.
    close(mkstemp(outName));
    close(mkstemp(errName));
    // Output goes to files rather than pipes, so a talkative program cannot block on a full pipe
    // while this waits. The files are read once it has ended; one that was redirected elsewhere
    // gives an empty string.
    Outcome r = reap(spawn(program, args, cwd, outName, errName, options));
    r.out = slurp(outName);
    r.err = slurp(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    // The caller must pass the pid to wait(), or the ended child stays a zombie.
    return spawn(program, args, cwd, "/dev/null", "/dev/null");
}

pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options)
{
    // Here kCaptureOutput means discarded, since the capture path is /dev/null.
    return spawn(program, args, cwd, "/dev/null", "/dev/null", options);
}

Outcome wait(pid_t pid)
{
    return reap(pid);
}

// The seek table of an information frame: entry i (in 256ths of the
// frames of sound's bytes) is where the frame i % of the way through them
// starts, give or take the frames the table's sampling merges (a frame up to
// 400 frames; then one more for every 200).
void expectSeekTableFits(const InfoFrame& info)
{
    constexpr std::size_t kSeekTableAt = 16;
    std::vector<std::size_t> starts; // of each frame of sound, and the end of the last
    std::size_t at = info.start + info.length;
    // Walks from header to header, starting just after the information frame, and stops at the
    // first offset that holds none. The size test keeps the four header bytes inside the file.
    for (std::optional<FrameHeader> h; at + 4 <= info.file.size() &&
                                       (h = frameHeaderAt(reinterpret_cast<const unsigned char*>(info.file.data() + at)));
         at += h->length)
        starts.push_back(at);
    starts.push_back(at);
    const long frames = static_cast<long>(starts.size()) - 1;
    // Also keeps bytes from being zero in the division below.
    ASSERT_GT(frames, 0);
    const double bytes = static_cast<double>(starts.back() - starts.front());
    // Clamping keeps f - merged and f + merged within starts, whose last index, frames, is the end
    // of the sound.
    const auto share = [&](long f) { return 256.0 * static_cast<double>(starts[static_cast<std::size_t>(std::clamp(f, 0L, frames))] - starts.front()) / bytes; };
    // With 400 frames of equal size, merged is 3. Entry 50 then has f = 200 and may lie from 125
    // (frame 197 at 126.08, floored, less 1) to 130 (frame 203 at 129.92, plus 1).
    const long merged = 1 + frames / 200;
    for (long i = 1; i < 100; ++i) {
        const long f = frames * i / 100;
        const int entry = static_cast<unsigned char>(info.file[info.start + info.id + kSeekTableAt + static_cast<std::size_t>(i)]);
        EXPECT_GE(entry, std::floor(share(f - merged)) - 1) << "seek table entry " << i;
        EXPECT_LE(entry, share(f + merged) + 1) << "seek table entry " << i;
    }
}

void expectInfoFrameTellsTheStream(const fs::path& mp3)
{
    SCOPED_TRACE(mp3.string());
    const InfoFrame info = readInfoFrame(mp3);
    const std::string frame = info.frame();
    // Guards the reads below: a frame too short for the tag's CRC ends the check here.
    ASSERT_GE(frame.size(), info.id + kInfoTagCrc + 2);
    // "Info" at a constant bitrate, "Xing" at a variable one.
    const std::string id = frame.substr(info.id, 4);
    ASSERT_TRUE(id == "Info" || id == "Xing") << id;
    if (id == "Info") {
        EXPECT_EQ(readHeaders(mp3).soundBitrates.size(), 1u) << "a constant bitrate that varies";
    }
    const std::size_t stream = info.file.size() - info.start;
    expectSeekTableFits(info);
    // The tag's frame count leaves out the information frame, hence the - 1, while its byte count
    // includes it.
    EXPECT_EQ(bigEndian(frame, info.id + kInfoFrames, 4), static_cast<std::uint32_t>(readHeaders(mp3).frames - 1));
    EXPECT_EQ(bigEndian(frame, info.id + kInfoBytes, 4), stream);
    EXPECT_EQ(bigEndian(frame, info.id + kInfoMusicLength, 4), stream);
    EXPECT_EQ(bigEndian(frame, info.id + kInfoMusicCrc, 2), soundcheck::lameCrc16(info.file, info.start + info.length, info.file.size()));
    EXPECT_EQ(bigEndian(frame, info.id + kInfoTagCrc, 2), soundcheck::lameCrc16(frame, 0, info.id + kInfoTagCrc));
    if (info.crc) {
        // Over the header's last two bytes and the side information, which
        // follows the CRC.
        const std::size_t side = info.id - 4;
        // The CRC's own bytes, 4 and 5, are skipped by feeding the result over bytes 2 and 3 into
        // the second call. With the id at 36, side is 32 and the second span is bytes 6 to 37.
        EXPECT_EQ(bigEndian(frame, 4, 2), soundcheck::frameCrc16(frame, 6, 6 + side, soundcheck::frameCrc16(frame, 2, 4))) << "the frame's CRC";
    }
}


std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    // Files may come and go while an encoder runs: no error is fatal here.
    std::error_code ec;
    // A folder that cannot be opened gives an empty set. Subfolders are not entered.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec))
            names.insert(entry.path().filename().string());
    }
    return names;
}

TempFolder::TempFolder(const fs::path& base)
{
    std::string pattern = (base / "encoders-test-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern, which is why path_ is set only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // Gives the owner's rights back first, as a test may have made the folder read-only and its
    // entries could not be removed then. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// The rate libmp3lame chooses on its own for a bitrate (or a VBR quality)
// and channels.
int libraryRate(int rate, int kbps, int channels, bool mono, std::optional<float> quality)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    // A quality selects VBR and kbps is then ignored.
    if (quality) {
        lame_set_VBR(lame, vbr_mtrh);
        lame_set_VBR_quality(lame, *quality);
    } else {
        lame_set_brate(lame, kbps);
    }
    if (mono)
        lame_set_mode(lame, MONO);
    // No output rate was set, so lame_init_params picks one. Settings it refuses give 0.
    const int chosen = lame_init_params(lame) >= 0 ? lame_get_out_samplerate(lame) : 0;
    lame_close(lame);
    return chosen;
}

} // namespace enctest
