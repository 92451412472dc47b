#include "support.h"

#include <fcntl.h>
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
#include <stdexcept>

extern char** environ;

namespace enctest {

std::vector<double> pitchesOf(const Sound& sound)
{
    std::vector<double> pitches;
    for (int c = 0; c < sound.channels; ++c)
        pitches.push_back(sound.pitch > 0 ? sound.pitch : 220.0 * (c + 1));
    return pitches;
}

long writeSound(const fs::path& path, const Sound& sound)
{
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = sound.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write fixture " + path.string() + ": " + sf_strerror(nullptr));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    for (const auto& [which, text] : sound.strings)
        sf_set_string(file, which, text.c_str());
    if (!sound.channelMap.empty()) {
        // libsndfile 1.2 stores the map but answers false for WAVEX files.
        std::vector<int> map = sound.channelMap;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
    const long frames = std::lround(sound.seconds * sound.rate);
    const std::vector<double> pitches = pitchesOf(sound);
    constexpr long kBlock = 4096;
    std::vector<double> block(static_cast<std::size_t>(kBlock * sound.channels));
    for (long start = 0; start < frames; start += kBlock) {
        const long n = std::min(kBlock, frames - start);
        for (long f = 0; f < n; ++f) {
            for (int c = 0; c < sound.channels; ++c) {
                const double gain = sound.gains.empty() ? 1.0 : sound.gains[static_cast<std::size_t>(c)];
                block[static_cast<std::size_t>(f * sound.channels + c)] =
                    gain * sound.amplitude *
                    std::sin(2.0 * M_PI * pitches[static_cast<std::size_t>(c)] * static_cast<double>(start + f) / sound.rate);
            }
        }
        sf_writef_double(file, block.data(), n);
    }
    sf_close(file);
    return frames;
}

void expectSoundsLike(const fs::path& mp3, const fs::path& source, const soundcheck::Expectation& expected)
{
    const std::string problems = soundcheck::compareWithSource(mp3.string(), source.string(), expected);
    EXPECT_TRUE(problems.empty()) << mp3 << " compared with " << source << ":\n" << problems;
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : filesIn(folder))
        files[name] = slurp(folder / name);
    return files;
}

namespace {

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const std::string& out, const std::string& err, const RunOptions& options = {})
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The caller's variables, but those the options set (getenv() would
    // find the caller's first).
    const auto name = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string variable(*e);
        if (std::none_of(options.environment.begin(), options.environment.end(),
                         [&](const std::string& set) { return name(set) == name(variable); }))
            variables.push_back(variable);
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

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
    if (options.stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (const auto& [from, to] : options.descriptors)
        posix_spawn_file_actions_adddup2(&actions, from, to); // the copy is inherited whatever `from`'s flags
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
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
    close(mkstemp(outName));
    close(mkstemp(errName));
    Outcome r = reap(spawn(program, args, cwd, outName, errName, options));
    r.out = slurp(outName);
    r.err = slurp(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    return spawn(program, args, cwd, "/dev/null", "/dev/null");
}

pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options)
{
    return spawn(program, args, cwd, "/dev/null", "/dev/null", options);
}

Outcome wait(pid_t pid)
{
    return reap(pid);
}

std::optional<FrameHeader> frameHeaderAt(const unsigned char* p)
{
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[3] = {44100, 48000, 32000};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.kbps = h.version == 1 ? kBitrates[bitrateIndex] : kBitratesV2[bitrateIndex];
    h.rate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = ((p[3] >> 6) & 3) == 3;
    h.crc = (p[1] & 1) == 0;
    const int padding = (p[2] >> 1) & 1;
    h.length = static_cast<std::size_t>((h.version == 1 ? 144 : 72) * h.kbps * 1000 / h.rate + padding);
    return h;
}

std::size_t firstFrameAt(const std::string& mp3)
{
    const auto* data = reinterpret_cast<const unsigned char*>(mp3.data());
    if (mp3.size() < 10 || mp3.compare(0, 3, "ID3") != 0)
        return 0;
    return 10 + (std::size_t(data[6] & 0x7F) << 21 | std::size_t(data[7] & 0x7F) << 14 |
                 std::size_t(data[8] & 0x7F) << 7 | std::size_t(data[9] & 0x7F));
}

Mp3Headers readHeaders(const fs::path& path)
{
    const std::string bytes = slurp(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    Mp3Headers h;
    std::size_t pos = firstFrameAt(bytes);
    while (pos + 4 <= size) {
        const auto frame = frameHeaderAt(data + pos);
        if (!frame)
            return h;
        if (h.frames++ > 0)
            h.soundBitrates.insert(frame->kbps);
        h.bitrates.insert(frame->kbps);
        h.sampleRates.insert(frame->rate);
        h.versions.insert(frame->version);
        h.mono.insert(frame->mono);
        h.crc.insert(frame->crc);
        pos += frame->length;
    }
    h.clean = pos == size;
    return h;
}

namespace {

// The CRC-16 of the LAME part of the information frame (polynomial 0x8005,
// bits reflected, starting at 0).
std::uint16_t lameCrc16(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The CRC-16 of a frame's header and side information (polynomial 0x8005,
// starting at 0xFFFF, bits in order).
std::uint16_t frameCrc16(const std::string& bytes, std::size_t from, std::size_t to, std::uint16_t crc = 0xFFFF)
{
    for (std::size_t i = from; i < to; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool carry = ((crc >> 15) ^ (static_cast<unsigned char>(bytes[i]) >> bit)) & 1;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (carry)
                crc ^= 0x8005;
        }
    }
    return crc;
}

// Reads the side information's bits in order.
class Bits {
public:
    explicit Bits(const unsigned char* p) : p_(p) {}
    unsigned take(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at_)
            v = v << 1 | ((p_[at_ / 8] >> (7 - at_ % 8)) & 1u);
        return v;
    }

private:
    const unsigned char* p_;
    int at_ = 0;
};

} // namespace

std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

InfoFrame readInfoFrame(const fs::path& mp3)
{
    InfoFrame info;
    info.file = slurp(mp3);
    info.start = firstFrameAt(info.file);
    if (info.start + 4 > info.file.size())
        return info;
    const auto header = frameHeaderAt(reinterpret_cast<const unsigned char*>(info.file.data() + info.start));
    if (!header)
        return info;
    info.length = header->length;
    info.kbps = header->kbps;
    info.crc = header->crc;
    // After the header and the side information, or over the CRC that
    // would follow the header.
    info.id = 4 + (header->version == 1 ? (header->mono ? 17 : 32) : (header->mono ? 9 : 17));
    return info;
}

void expectInfoFrameTellsTheStream(const fs::path& mp3)
{
    SCOPED_TRACE(mp3.string());
    const InfoFrame info = readInfoFrame(mp3);
    const std::string frame = info.frame();
    ASSERT_GE(frame.size(), info.id + kInfoTagCrc + 2);
    ASSERT_EQ(frame.substr(info.id, 4), "Info");
    const std::size_t stream = info.file.size() - info.start;
    EXPECT_EQ(bigEndian(frame, info.id + kInfoFrames, 4), static_cast<std::uint32_t>(readHeaders(mp3).frames - 1));
    EXPECT_EQ(bigEndian(frame, info.id + kInfoBytes, 4), stream);
    EXPECT_EQ(bigEndian(frame, info.id + kInfoMusicLength, 4), stream);
    EXPECT_EQ(bigEndian(frame, info.id + kInfoMusicCrc, 2), lameCrc16(info.file, info.start + info.length, info.file.size()));
    EXPECT_EQ(bigEndian(frame, info.id + kInfoTagCrc, 2), lameCrc16(frame, 0, info.id + kInfoTagCrc));
    if (info.crc) {
        // Over the header's last two bytes and the side information, which
        // follows the CRC.
        const std::size_t side = info.id - 4;
        EXPECT_EQ(bigEndian(frame, 4, 2), frameCrc16(frame, 6, 6 + side, frameCrc16(frame, 2, 4))) << "the frame's CRC";
    }
}

std::string reservoirProblems(const fs::path& mp3)
{
    const std::string bytes = slurp(mp3);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string problems;
    // Positions count the bytes of main data (headers and side information
    // left out) from the first frame on.
    long mainData = 0;       // where the current frame's main data area starts
    long previousEnd = 0;    // in bits: where the previous frame's main data ends
    long frame = 0;
    for (std::size_t pos = firstFrameAt(bytes); pos + 4 <= bytes.size(); ++frame) {
        const auto h = frameHeaderAt(data + pos);
        if (!h || pos + h->length > bytes.size())
            break;
        const bool v1 = h->version == 1;
        const int channels = h->mono ? 1 : 2;
        const std::size_t side = v1 ? (h->mono ? 17 : 32) : (h->mono ? 9 : 17);
        Bits bits(data + pos + 4 + (h->crc ? 2 : 0));
        const long begin = static_cast<long>(bits.take(v1 ? 9 : 8));
        bits.take(v1 ? (h->mono ? 5 : 3) + 4 * channels : channels);
        long length = 0; // bits of main data, every granule and channel
        for (int granule = 0; granule < (v1 ? 2 : 1); ++granule) {
            for (int c = 0; c < channels; ++c) {
                length += bits.take(12);
                bits.take(v1 ? 47 : 51);
            }
        }
        const long start = mainData - begin;
        if (start < 0)
            problems += "frame " + std::to_string(frame) + ": its main data would start before the first frame\n";
        else if (start * 8 < previousEnd)
            problems += "frame " + std::to_string(frame) + ": its main data starts " + std::to_string(previousEnd / 8 - start) +
                        " bytes inside the previous frame's\n";
        previousEnd = start * 8 + length;
        mainData += static_cast<long>(h->length - 4 - (h->crc ? 2 : 0) - side);
        pos += h->length;
    }
    if (previousEnd > mainData * 8)
        problems += "the last frame's main data runs past the end of the file\n";
    return problems;
}

Id3Tag readId3Tag(const fs::path& mp3)
{
    Id3Tag tag;
    tag.tagged = slurp(mp3).rfind("ID3", 0) == 0;
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        throw std::runtime_error("no mpg123 handle");
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (mpg123_open(mh, mp3.c_str()) == MPG123_OK && mpg123_scan(mh) == MPG123_OK &&
        (mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
        const auto text = [](const mpg123_string& s) { return s.fill > 0 ? std::string(s.p) : std::string(); };
        for (std::size_t i = 0; i < v2->texts; ++i)
            tag.frames[std::string(v2->text[i].id, 4)] = text(v2->text[i].text);
        for (std::size_t i = 0; i < v2->comments; ++i)
            tag.frames["COMM"] = text(v2->comment_list[i].text);
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return tag;
}

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    // Files may come and go while an encoder runs: no error is fatal here.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec))
            names.insert(entry.path().filename().string());
    }
    return names;
}

TempFolder::TempFolder(const fs::path& base)
{
    std::string pattern = (base / "encoders-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

} // namespace enctest
