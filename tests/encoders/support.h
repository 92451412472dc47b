// Test support for the encoder programs: sound fixtures, running the built
// programs, and reading back the MP3 files they wrote.
#pragma once

#include "mp3file.h"
#include "soundcheck.h"
#include "soundfixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace enctest {

namespace fs = std::filesystem;

inline const std::string kBladeEnc = BLADEENC_PATH;
inline const std::string kPlugger = PLUGGER_PATH;

constexpr long kSamplesPerFrame = 1152;

// What the suites share, named here as the encoder tests use them.
using soundfixture::Sound;
using soundfixture::pitchesOf;
using soundfixture::writeSound;
using soundcheck::FrameHeader;
using soundcheck::frameHeaderAt;
using soundcheck::firstFrameAt;
using soundcheck::Mp3Headers;
using soundcheck::readHeaders;
using soundcheck::Id3Tag;
using soundcheck::readId3Tag;
using soundcheck::InfoFrame;
using soundcheck::readInfoFrame;
using soundcheck::bigEndian;
using soundcheck::reservoirProblems;
using soundcheck::kInfoFrames, soundcheck::kInfoBytes, soundcheck::kInfoBitrate, soundcheck::kInfoDelayPadding,
    soundcheck::kInfoMusicLength, soundcheck::kInfoMusicCrc, soundcheck::kInfoTagCrc;

// The MP3 sounds like its source, as `expected` says (soundcheck.h).
void expectSoundsLike(const fs::path& mp3, const fs::path& source, const soundcheck::Expectation& expected);

// How the MP3's channels are made of the source's: a row of gains an MP3
// channel.
using Mix = std::vector<std::vector<double>>;
// Two channels mixed into one, as "-mono" asks.
inline const Mix kStereoToMono{{0.5, 0.5}};

// What an MP3 of `sound` should sound like: each of its channels' tone, or
// the `mix` of them.
soundcheck::Expectation expectation(const Sound& sound, const Mix& mix = {});

// What an information frame says of its stream is true of the file: its
// frames, bytes, music length and CRC, its own CRC, and, when its header
// says a CRC follows, that CRC of the header and side information.
void expectInfoFrameTellsTheStream(const fs::path& mp3);

struct Outcome {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// For run(): the program's standard output is captured in Outcome::out, or
// closed, or goes to a descriptor of the caller's.
constexpr int kCaptureOutput = -1;
constexpr int kClosedOutput = -2;

// Runs a program with an argument vector in `cwd` and waits for it.
Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            int stdoutFd = kCaptureOutput);

// More of how run() starts a program.
struct RunOptions {
    int stdoutFd = kCaptureOutput;
    int stderrFd = kCaptureOutput;                // or a descriptor of the caller's
    std::vector<std::string> environment = {};    // "NAME=value", added to the caller's (in place of its own NAME)
    std::vector<std::pair<int, int>> descriptors = {}; // a descriptor of the caller's, and its number in the program
};
Outcome run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options);
pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options);

// Starts a program without waiting; its output goes nowhere (or where the
// options below say).
pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd);

// Waits for a started program.
Outcome wait(pid_t pid);

// Every regular file name in a folder, hidden ones included.
std::set<std::string> filesIn(const fs::path& folder);

// The whole content of a file.
std::string slurp(const fs::path& path);
void writeText(const fs::path& path, const std::string& text);

// Every regular file in a folder with its content.
std::map<std::string, std::string> contentsOf(const fs::path& folder);

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const fs::path& base = fs::temp_directory_path());
    ~TempFolder();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The rate libmp3lame chooses on its own for a bitrate and channels.
int libraryRate(int rate, int kbps, int channels, bool mono, std::optional<float> quality = {});

// A test in a fresh folder.
class EncoderRun : public testing::Test {
protected:
    TempFolder dir;
};

// A parameterised test over a table of cases, each with a `name`, each run
// in a fresh folder.
template <class Case>
class CaseTest : public testing::TestWithParam<Case> {
protected:
    TempFolder dir;
};

// Shows a case by its name, in messages and in test names.
template <class Case>
    requires requires(const Case& c) { std::string(c.name); }
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

} // namespace enctest
