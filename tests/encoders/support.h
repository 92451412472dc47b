// Test support for the encoder programs: sound fixtures, running the built
// programs, and reading back the MP3 files they wrote.
#pragma once

#include "soundcheck.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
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

struct Sound {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 2;
    int rate = 44100;
    double seconds = 1.0;
    double amplitude = 0.5;       // 1 is full scale; beyond it clips, except in float files
    double pitch = 0;             // Hz on every channel; 0: 220 Hz times the channel's number
    std::vector<int> channelMap = {}; // SF_CHANNEL_MAP_* per channel, written when given
    std::map<int, std::string> strings = {}; // SF_STR_* written into the file, byte for byte
    std::vector<double> gains = {};   // per channel, times the amplitude (a channel at 0 is silent, at -1 inverted)
};

// The pitch of each channel of a sound.
std::vector<double> pitchesOf(const Sound& sound);

// Writes a sine on each channel, all starting in phase, and returns the
// number of frames written. The file's name plays no part in its format.
long writeSound(const fs::path& path, const Sound& sound);

// The MP3 sounds like its source, as `expected` says (soundcheck.h).
void expectSoundsLike(const fs::path& mp3, const fs::path& source, const soundcheck::Expectation& expected);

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
    std::vector<std::string> environment = {};    // "NAME=value", added to the caller's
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

// The MP3 frame header at `p` (four bytes), when it is one. Read here on
// its own, not with the encoders' reader, so that a fault there cannot hide
// in what the tests check.
struct FrameHeader {
    int version = 1; // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    int kbps = 0;
    int rate = 0;
    bool mono = false;
    bool crc = false;
    std::size_t length = 0; // of the whole frame
};
std::optional<FrameHeader> frameHeaderAt(const unsigned char* p);

// Where the frames of an MP3 file start: after its ID3v2 tag, if any.
std::size_t firstFrameAt(const std::string& mp3);

// What the frame headers of an MP3 file say.
struct Mp3Headers {
    long frames = 0;
    std::set<int> bitrates;    // kbit/s
    std::set<int> soundBitrates; // of every frame but the first (the information frame)
    std::set<int> sampleRates; // Hz
    std::set<int> versions;    // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    std::set<bool> mono;       // channel mode "single channel"
    std::set<bool> crc;        // protection bit set (a CRC follows the header)
    bool clean = false;        // every byte after the ID3v2 tag (if any) belongs to a frame
};
Mp3Headers readHeaders(const fs::path& path);

// The information frame of an MP3 (its first frame, after the ID3v2 tag):
// the whole file, where the frame starts, its length, and where its id
// ("Info") starts in it.
struct InfoFrame {
    std::string file;
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t id = 0;
    int kbps = 0;    // of the frame's header
    bool crc = false; // the header says a CRC follows it
    std::string frame() const { return file.substr(start, length); }
};
InfoFrame readInfoFrame(const fs::path& mp3);

// Offsets from the id: frames, bytes; in the LAME part, the bitrate, the
// delay and padding, the music's length and CRC, then the frame's own CRC of
// every byte before it.
constexpr std::size_t kInfoFrames = 8, kInfoBytes = 12, kInfoBitrate = 140, kInfoDelayPadding = 141,
                      kInfoMusicLength = 148, kInfoMusicCrc = 152, kInfoTagCrc = 154;

// The big-endian number of `size` bytes at `at`.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size);

// What an information frame says of its stream is true of the file: its
// frames, bytes, music length and CRC, its own CRC, and, when its header
// says a CRC follows, that CRC of the header and side information.
void expectInfoFrameTellsTheStream(const fs::path& mp3);

// What is wrong with the bit reservoir of an MP3 file, one finding a line
// (empty when nothing is): each frame's main data must start where the
// main data of the frames before it (main_data_begin) has room, and not
// before the end of the previous frame's main data (the lengths its side
// information gives), nor before the first frame.
std::string reservoirProblems(const fs::path& mp3);

// The text frames and comments of an MP3's ID3v2 tag, read with libmpg123,
// in UTF-8: "TIT2" and the like, and "COMM" for the comment. `tagged` tells
// whether the file starts with an ID3v2 tag at all.
struct Id3Tag {
    bool tagged = false;
    std::map<std::string, std::string> frames;
};
Id3Tag readId3Tag(const fs::path& mp3);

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
