// One file on several threads: the sound cut into blocks, each encoded by an
// encoder of its own, joined into one stream. Each MP3 is compared with the
// one a single thread writes (ENCODEUR_THREADS=1) from the same source: the
// same length, the same information frame but for the fields that describe
// the joined bytes, no worse a sound at the joins.
#include "support.h"

#include "blocks/parallel.h"
#include "soundpanel.h"
#include "mp3/mp3frames.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <fstream>
#include <thread>

namespace enctest {
namespace {

constexpr long kFrame = 1152;

// Runs BladeEnc on `source` with `threads` threads, the MP3 into `folder`.
fs::path encodeWith(int threads, const fs::path& source, const fs::path& folder, const std::vector<std::string>& switches)
{
    fs::create_directories(folder);
    std::vector<std::string> args = switches;
    args.push_back(source.string());
    args.push_back("-outdir=" + folder.string());
    RunOptions options;
    options.environment = {"ENCODEUR_THREADS=" + std::to_string(threads)};
    const Outcome r = run(kBladeEnc, args, folder, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return folder / (source.stem().string() + ".mp3");
}

// Runs BladeEnc on `source` (`switches` first, the MP3 into `folder`) and
// counts the threads that encode: the encoder is stopped every 10 ms while
// it runs (waitpid() tells when all its threads have stopped, however long
// that takes: a thread in an uninterruptible wait stops once out of it),
// and the threads that have had the processor for a quarter of the
// busiest one's time so far, and 2 ms at least, are counted (the
// scheduler's own count, /proc/PID/task/TID/schedstat); the most at any
// stop. A sound encoded whole keeps one thread busy; cut
// into blocks, one a block, up to the threads. The MP3 cannot tell: once
// the states of two encoders meet, blocks make the very frames one encoder
// makes. With `onCpu`, on that processor alone.
int threadsThatEncoded(const fs::path& source, const fs::path& folder, const std::vector<std::string>& switches,
                       const std::vector<std::string>& environment, int onCpu = -1)
{
    fs::create_directories(folder);
    RunOptions options;
    options.environment = environment;
    // taskset becomes the encoder, in the same process.
    std::vector<std::string> args;
    if (onCpu >= 0)
        args = {"-c", std::to_string(onCpu), kBladeEnc};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(source.string());
    args.push_back("-outdir=" + folder.string());
    const pid_t pid = start(onCpu >= 0 ? "/usr/bin/taskset" : kBladeEnc, args, folder, options);
    int most = 0;
    int status = 0;
    for (;;) {
        kill(pid, SIGSTOP);
        while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (!WIFSTOPPED(status))
            break;
        std::vector<long long> onCpuNs;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
            std::ifstream schedstat(task.path() / "schedstat");
            schedstat >> onCpuNs.emplace_back();
        }
        // Every stop costs each thread a moment of processor: a thread that
        // waits still gathers a little.
        const long long least = std::max(2'000'000LL, *std::max_element(onCpuNs.begin(), onCpuNs.end()) / 4);
        most = std::max(most, static_cast<int>(std::count_if(onCpuNs.begin(), onCpuNs.end(), [&](long long ns) { return ns >= least; })));
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return most;
}

// The information frames of the one-thread MP3 and of the joined one are the
// same, byte for byte, but for the fields that count the stream's bytes and
// the CRCs (and at a variable bitrate the seek table, which weighs the
// frames by their bitrates), and the mode extension of the header (the
// library copies that of the last frame it made, the first block's here;
// the frame holds no sound); and each tells its own file right.
void expectSameInfoFrame(const fs::path& joined, const fs::path& whole)
{
    const InfoFrame a = readInfoFrame(joined), b = readInfoFrame(whole);
    const std::string fa = a.frame(), fb = b.frame();
    ASSERT_EQ(fa.size(), fb.size());
    ASSERT_EQ(a.id, b.id);
    constexpr std::size_t kSeekTable = 16, kSeekTableEnd = 116;
    const bool variable = fa.substr(a.id, 4) == "Xing";
    const auto differs = [&](std::size_t i) {
        const std::size_t at = i - a.id;
        return i >= a.id && ((at >= kInfoBytes && at < kInfoBytes + 4) || (at >= kInfoMusicLength && at < kInfoTagCrc + 2) ||
                             (variable && at >= kSeekTable && at < kSeekTableEnd));
    };
    for (std::size_t i = 0; i < fa.size(); ++i) {
        const int mask = i == 3 ? 0xCF : 0xFF;
        if (!differs(i)) {
            EXPECT_EQ(static_cast<unsigned char>(fa[i]) & mask, static_cast<unsigned char>(fb[i]) & mask)
                << "byte " << i << " of the information frame";
        }
    }
    expectInfoFrameTellsTheStream(joined);
    expectInfoFrameTellsTheStream(whole);
}

struct BlockCase {
    const char* name;
    Sound sound;
    long frames;                        // of the source, overriding its seconds
    std::vector<std::string> switches;  // of BladeEnc
    bool cut;                           // cut into blocks, or whole (the same file as one thread's)
    soundcheck::Expectation expectation = {};
    int threads = 3;                    // of the run that cuts it
};

using Blocks = CaseTest<BlockCase>;

TEST_P(Blocks, MakeTheStreamOneEncoderWouldMake)
{
    const BlockCase& c = GetParam();
    Sound sound = c.sound;
    sound.seconds = static_cast<double>(c.frames) / sound.rate;
    ASSERT_EQ(writeSound(dir / "son.wav", sound), c.frames);

    const fs::path whole = encodeWith(1, dir / "son.wav", dir / "un", c.switches);
    const std::vector<std::string> threads = {"ENCODEUR_THREADS=" + std::to_string(c.threads)};
    // A sound cut into blocks may come out as one encoder's frames: the
    // threads at work tell.
    const int busy = c.cut ? threadsThatEncoded(dir / "son.wav", dir / "trois", c.switches, threads) : 0;
    const fs::path joined = c.cut ? dir / "trois" / "son.mp3" : encodeWith(c.threads, dir / "son.wav", dir / "trois", c.switches);
    const Mp3Headers hw = readHeaders(whole), hj = readHeaders(joined);
    EXPECT_TRUE(hj.clean);
    EXPECT_EQ(reservoirProblems(joined), "");
    EXPECT_EQ(hj.frames, hw.frames);
    EXPECT_EQ(hj.versions, hw.versions);
    EXPECT_EQ(hj.sampleRates, hw.sampleRates);
    // The rate the library chooses for the bitrate, whatever the source's.
    int kbps = 128;
    std::optional<float> quality;
    for (std::size_t i = 0; i < c.switches.size(); ++i) {
        const std::string& s = c.switches[i];
        if (s.size() > 1 && s[0] == '-' && std::isdigit(static_cast<unsigned char>(s[1])))
            kbps = std::stoi(s.substr(1));
        if (s == "-V" && i + 1 < c.switches.size()) {
            std::string n = c.switches[i + 1];
            std::replace(n.begin(), n.end(), ',', '.');
            quality = std::stof(n);
        }
    }
    const bool mono = std::find(c.switches.begin(), c.switches.end(), "-mono") != c.switches.end();
    EXPECT_EQ(hj.sampleRates, std::set<int>{libraryRate(sound.rate, kbps, sound.channels, mono, quality)});
    EXPECT_EQ(hj.mono, hw.mono);
    EXPECT_EQ(hj.crc, hw.crc);
    EXPECT_EQ(readId3Tag(joined).frames, readId3Tag(whole).frames);

    if (!c.cut) {
        EXPECT_TRUE(slurp(joined) == slurp(whole)) << "not encoded whole";
        return;
    }
    EXPECT_GE(busy, 2) << "not cut into blocks";
    expectSameInfoFrame(joined, whole);
    soundcheck::Expectation e = c.expectation;
    if (e.pitches.empty())
        e = soundcheck::sameChannels(pitchesOf(sound));
    expectSoundsLike(joined, dir / "son.wav", e);
    // Exactly the source's length, at the MP3's rate.
    const soundcheck::Sound decoded = soundcheck::decodeMp3(joined.string());
    EXPECT_EQ(decoded.frames, std::lround(static_cast<double>(c.frames) * decoded.rate / sound.rate));
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr long kBlock = enc::kBlockSamples;

INSTANTIATE_TEST_SUITE_P(
    Encoders, Blocks,
    testing::Values(
        BlockCase{"shorter_than_a_block", {kWav16, 2, 44100}, kBlock / 2, {}, false},
        // Less than one block and a half: one block.
        BlockCase{"one_block_and_a_third", {kWav16, 2, 44100}, kBlock * 4 / 3, {}, false},
        BlockCase{"two_whole_blocks_with_tags",
                  {kWav16, 2, 44100, 0, 0.5, 0, {}, {{SF_STR_TITLE, "Été"}, {SF_STR_ARTIST, "Zoé"}}},
                  2 * kBlock,
                  {},
                  true},
        BlockCase{"two_blocks_and_a_sample", {kWav16, 2, 48000}, 2 * kBlock + 1, {"-192"}, true},
        BlockCase{"three_blocks_mixed_to_mono_with_crc",
                  {kWav16, 2, 44100},
                  3 * kBlock - 100,
                  {"-mono", "-crc"},
                  true,
                  {{220, 440}, {{0.5, 0.5}}}},
        BlockCase{"mpeg2_22050_hz", {kWav16, 2, 22050}, 2 * kBlock + 576 * 7 + 3, {"-64"}, true},
        // A frame of 48 kbit/s at 22.05 kHz is too small for the
        // information frame: it is a larger one, before the first block.
        BlockCase{"mpeg2_larger_information_frame", {kWav16, 2, 22050}, 2 * kBlock + 576 * 3, {"-48", "-crc"}, true},
        BlockCase{"mpeg25_8000_hz_mono", {kWav16, 1, 8000}, 2 * kBlock - 5000, {"-32"}, true},
        // More threads than the sound has room for blocks: fewer, longer
        // blocks, whose joins cannot cross.
        BlockCase{"many_threads_on_a_short_sound", {kWav16, 2, 44100}, kBlock * 3 / 2, {}, true, {}, 64},
        BlockCase{"many_threads_mpeg2", {kWav16, 2, 22050}, 3 * kBlock + 576 * 5, {"-64"}, true, {}, 256},
        // A variable bitrate: frames of every size, joined where the
        // reservoir allows.
        BlockCase{"variable_bitrate", {kWav16, 2, 44100}, 2 * kBlock + 300, {"-V", "2"}, true},
        BlockCase{"variable_bitrate_mpeg2_mono_with_crc", {kWav16, 1, 22050}, 2 * kBlock + 576 * 3, {"-V", "4,5", "-crc"}, true},
        // Taken to the MP3's rate before the encoders: 96 kHz to 48, stereo
        // at 64 kbit/s from 44.1 kHz to the library's 24 kHz, and quality 7
        // from 44.1 kHz to the library's 32 kHz.
        BlockCase{"resampled_96_khz_24_bit", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000}, 4 * kBlock, {"-192"}, true},
        BlockCase{"resampled_stereo_64_kbps", {kWav16, 2, 44100}, 3 * kBlock + 7, {"-64"}, true},
        BlockCase{"variable_bitrate_resampled", {kWav16, 2, 44100}, 3 * kBlock, {"-V", "7"}, true}),
    CaseName());

// A sound that tests the joins the hard way: a faint tone, and around each
// planned join, as far as a join may move, a burst of noise at the start of
// every frame, so that wherever the join goes a transient starts right
// there and the first frames of the block must spend many bits at once.
// Returns the planned joins.
std::vector<long> writeBurstsAtJoins(const fs::path& path, long frames, unsigned threads)
{
    const std::vector<enc::Block> blocks = enc::planBlocks(frames, kFrame, threads);
    constexpr long kDelay = 576; // the encoder's: frame f sounds from f * kFrame - kDelay on
    constexpr long kBurst = 256;
    constexpr long kAround = enc::kJoinLeewaySamples / kFrame + 2;
    std::vector<long> joins;
    std::vector<bool> burst(static_cast<std::size_t>(frames), false);
    for (std::size_t k = 1; k < blocks.size(); ++k) {
        joins.push_back(blocks[k].first);
        for (long f = blocks[k].first - kAround; f <= blocks[k].first + kAround; ++f) {
            for (long n = f * kFrame - kDelay; n < f * kFrame - kDelay + kBurst; ++n)
                burst[static_cast<std::size_t>(n)] = true;
        }
    }
    std::vector<float> pcm(static_cast<std::size_t>(frames * 2));
    std::uint32_t seed = 12345;
    for (long n = 0; n < frames; ++n) {
        const float tone = 0.01f * static_cast<float>(std::sin(2 * M_PI * 330.0 * static_cast<double>(n) / 44100));
        float noise = 0;
        if (burst[static_cast<std::size_t>(n)]) {
            seed = seed * 1664525u + 1013904223u;
            noise = 0.8f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2.0f;
        }
        pcm[static_cast<std::size_t>(2 * n)] = tone + noise;
        pcm[static_cast<std::size_t>(2 * n + 1)] = tone - 0.5f * noise;
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = kWav16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    sf_writef_float(file, pcm.data(), frames);
    sf_close(file);
    return joins;
}

// The joins at a constant bitrate and at a variable one.
struct JoinCase {
    const char* name;
    std::vector<std::string> switches; // of BladeEnc
};

using JoinsSound = CaseTest<JoinCase>;

TEST_P(JoinsSound, ATransientAtABlockEdgeDecodesWithoutAClick)
{
    const long frames = 3 * kBlock;
    // Three threads: three blocks, two joins.
    const std::vector<long> joins = writeBurstsAtJoins(dir / "salves.wav", frames, 3);
    ASSERT_EQ(joins.size(), 2u);

    const fs::path whole = encodeWith(1, dir / "salves.wav", dir / "un", GetParam().switches);
    const fs::path joined = encodeWith(3, dir / "salves.wav", dir / "trois", GetParam().switches);
    const soundcheck::Sound source = soundcheck::readSound((dir / "salves.wav").string());
    const soundcheck::Sound w = soundcheck::decodeMp3(whole.string());
    const soundcheck::Sound j = soundcheck::decodeMp3(joined.string());
    ASSERT_TRUE(w.ok && j.ok) << w.error << j.error;
    EXPECT_EQ(j.frames, frames);
    EXPECT_EQ(w.frames, frames);
    // At a variable bitrate, the bursts take the most bytes: the seek table
    // must tell where they lie.
    expectInfoFrameTellsTheStream(joined);

    // Window by window, quiet ones included, the joined MP3's error against
    // the source is never much worse than one encoder's; a click, a lost or
    // a repeated frame at a join would make it tens of dB worse.
    const soundcheck::Fidelity fw = soundcheck::fidelity(w, source);
    const soundcheck::Fidelity fj = soundcheck::fidelity(j, source);
    EXPECT_GT(fj.snrDb, fw.snrDb - 0.1);
    const soundcheck::WorstWindow worst = soundcheck::worstWindow(fj, fw);
    EXPECT_LT(worst.db, 3.0) << "at window " << worst.window << " (joins planned at frames " << joins[0] << " and "
                             << joins[1] << ")";
}

// Plucked notes, a few a second, each dying away; around each planned join,
// as far as a join may move, none starts, and the last one dies into near
// silence (the faint noise of a recording) until a note starts just after
// the planned join. The join search puts the join in that quiet, right before
// the attack, which needs the bits an encoder saves in quiet frames: the
// block after the join must have them as one encoder would, or the attack
// smears (pre-echo) over the quiet before it.
TEST_P(JoinsSound, PluckedNotesDyingIntoSilenceSoundAsOnOneThread)
{
    constexpr int kRate = 44100;
    constexpr unsigned kThreads = 3;
    const long frames = kBlock * 3 / 2 + kRate;
    const std::vector<enc::Block> blocks = enc::planBlocks(frames, kFrame, kThreads);
    ASSERT_EQ(blocks.size(), 3u);
    std::vector<long> joins; // where the sound of each planned join's frame starts
    for (std::size_t k = 1; k < blocks.size(); ++k)
        joins.push_back(blocks[k].first * kFrame - enc::kEncoderDelay);
    const long quietBefore = kRate * 6 / 10, attackAfter = kRate / 5;
    std::vector<long> starts;
    for (long at = kRate / 10; at < frames; at += kRate * 15 / 100) {
        if (std::none_of(joins.begin(), joins.end(), [&](long j) { return at > j - quietBefore && at < j + attackAfter; }))
            starts.push_back(at);
    }
    for (const long j : joins)
        starts.push_back(j + attackAfter);
    std::sort(starts.begin(), starts.end());
    ASSERT_TRUE(soundfixture::writeSamples(dir / "notes.wav", soundpanel::pluckedNotes(starts, frames, kRate, 2), kRate, 2));

    const fs::path whole = encodeWith(1, dir / "notes.wav", dir / "un", GetParam().switches);
    const fs::path joined = encodeWith(kThreads, dir / "notes.wav", dir / "trois", GetParam().switches);
    EXPECT_EQ(reservoirProblems(joined), "");
    const soundcheck::Sound source = soundcheck::readSound((dir / "notes.wav").string());
    const soundcheck::Sound w = soundcheck::decodeMp3(whole.string());
    const soundcheck::Sound j = soundcheck::decodeMp3(joined.string());
    ASSERT_TRUE(w.ok && j.ok) << w.error << j.error;
    EXPECT_EQ(j.frames, frames);
    const soundcheck::Fidelity fw = soundcheck::fidelity(w, source);
    const soundcheck::Fidelity fj = soundcheck::fidelity(j, source);
    EXPECT_GT(fj.snrDb, fw.snrDb - 0.1);
    // Every window from before the earliest place a join may take to well
    // after the frames both blocks make around it (where it ends up), quiet
    // ones included, within 3 dB of the one-thread MP3's.
    const std::vector<double> db = soundcheck::windowDifferences(fj, fw);
    for (const long at : joins) {
        const long from = (at - enc::kJoinLeewaySamples) / soundcheck::kErrorWindow - 2;
        const long to = (at + enc::kJoinLeewaySamples) / soundcheck::kErrorWindow + enc::kOverlapFrames + 12;
        for (long w = from; w <= to; ++w)
            EXPECT_LE(db[static_cast<std::size_t>(w)], 3.0) << "window at " << static_cast<double>(w * kFrame) / kRate
                                                            << " s, the join planned at " << static_cast<double>(at) / kRate << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, JoinsSound,
                         testing::Values(JoinCase{"constant_bitrate", {}}, JoinCase{"variable_bitrate", {"-V", "2"}}),
                         CaseName());

// Two encoders of the same sound make the same frames once their states
// meet, as they do in a silence (the bit reservoir full in both), but only
// if they pad the same frames: the library pads a frame by one byte whenever
// its bytes fall behind the bitrate, counting from its own first frame, and
// one byte of reservoir apart, two encoders never meet again. So a block's
// encoder starts in step with one encoder's padding; then, past a silence
// after the join, the block sounds exactly as one encoder's MP3, sample for
// sample. The rates and bitrates where frames are padded: every 49 frames
// and every 7 at 44.1 kHz, every 49 at 22.05 kHz.
struct MeetCase {
    const char* name;
    int rate;
    const char* bitrate;
};

using BlocksMeetOneEncoder = CaseTest<MeetCase>;

TEST_P(BlocksMeetOneEncoder, PastASilenceAfterTheJoin)
{
    const MeetCase& c = GetParam();
    const int frame = c.rate >= 32000 ? 1152 : 576;
    const long frames = 2 * enc::kBlockSamples + c.rate;
    const std::vector<enc::Block> blocks = enc::planBlocks(frames, frame, 2);
    ASSERT_EQ(blocks.size(), 2u);
    // Music all along but for a second and a half of digital silence, three
    // seconds after the planned join: past where the join may go and the
    // frames both blocks make.
    const long silenceFrom = blocks[1].first * frame + 3 * c.rate, silenceTo = silenceFrom + c.rate * 3 / 2;
    std::vector<float> pcm = soundpanel::generate(soundpanel::Kind::Music, frames, c.rate, 2);
    std::fill(pcm.begin() + 2 * silenceFrom, pcm.begin() + 2 * silenceTo, 0.0f);
    ASSERT_TRUE(soundfixture::writeSamples(dir / "morceau.wav", pcm, c.rate, 2));

    const fs::path whole = encodeWith(1, dir / "morceau.wav", dir / "un", {c.bitrate});
    EXPECT_EQ(threadsThatEncoded(dir / "morceau.wav", dir / "deux", {c.bitrate}, {"ENCODEUR_THREADS=2"}), 2)
        << "not cut into blocks";
    const fs::path joined = dir / "deux" / "morceau.mp3";
    const soundcheck::Sound w = soundcheck::decodeMp3(whole.string());
    const soundcheck::Sound j = soundcheck::decodeMp3(joined.string());
    ASSERT_TRUE(w.ok && j.ok) << w.error << j.error;
    ASSERT_EQ(w.rate, c.rate);
    ASSERT_EQ(j.frames, frames);
    ASSERT_EQ(w.frames, frames);
    long differing = 0, first = -1;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (long n = silenceTo; n < frames; ++n) {
            if (j.channels[ch][static_cast<std::size_t>(n)] != w.channels[ch][static_cast<std::size_t>(n)]) {
                ++differing;
                first = first < 0 ? n : std::min(first, n);
            }
        }
    }
    EXPECT_EQ(differing, 0) << "samples after the silence that differ from one encoder's, from "
                            << static_cast<double>(first) / c.rate << " s (the silence ends at "
                            << static_cast<double>(silenceTo) / c.rate << " s)";
}

INSTANTIATE_TEST_SUITE_P(Joins, BlocksMeetOneEncoder,
                         ::testing::Values(MeetCase{"padded_every_49_frames", 44100, "-128"},
                                           MeetCase{"padded_every_7_frames", 44100, "-112"},
                                           MeetCase{"mpeg2_padded_every_49_frames", 22050, "-64"}),
                         CaseName());

// At low bitrates the bit reservoir holds more than a frame's bytes, and an
// encoder that starts with it empty takes seconds of sound to save as much
// as one encoder over the whole sound: a block joined where the two
// reservoirs are merely near each other comes out short of saved bytes,
// and its next attack or word end is many decibels worse (speech at
// 64 kbit/s: 10 dB, 1.5 s after the join). Window by window, quiet ones
// included, the joined MP3 stays within 3 dB of the one-thread MP3's error.
struct LowBitrateCase {
    const char* name;
    soundpanel::Kind kind;
    int rate;
    int channels;
    int kbps;
    unsigned threads;
};

using JoinsAtLowBitrates = CaseTest<LowBitrateCase>;

TEST_P(JoinsAtLowBitrates, NoWindowMuchWorseThanOnOneThread)
{
    const LowBitrateCase& c = GetParam();
    const int frame = c.rate >= 32000 ? 1152 : 576;
    const long frames = static_cast<long>(c.threads) * enc::kBlockSamples + c.rate;
    const std::vector<enc::Block> blocks = enc::planBlocks(
        frames, frame, c.threads, enc::paddingPeriod(frame, c.kbps, c.rate), c.kbps);
    ASSERT_EQ(blocks.size(), c.threads);
    ASSERT_TRUE(soundfixture::writeSamples(dir / "son.wav", soundpanel::generate(c.kind, frames, c.rate, c.channels), c.rate,
                                           c.channels));

    const std::vector<std::string> bitrate = {"-" + std::to_string(c.kbps)};
    const fs::path whole = encodeWith(1, dir / "son.wav", dir / "un", bitrate);
    const fs::path joined = encodeWith(static_cast<int>(c.threads), dir / "son.wav", dir / "plusieurs", bitrate);
    const soundcheck::Sound source = soundcheck::readSound((dir / "son.wav").string());
    const soundcheck::Sound w = soundcheck::decodeMp3(whole.string());
    const soundcheck::Sound j = soundcheck::decodeMp3(joined.string());
    ASSERT_TRUE(w.ok && j.ok) << w.error << j.error;
    ASSERT_EQ(w.rate, c.rate) << "compared with the source at its own rate";
    EXPECT_EQ(j.frames, frames);
    EXPECT_EQ(reservoirProblems(joined), "");
    const soundcheck::Fidelity fw = soundcheck::fidelity(w, source);
    const soundcheck::Fidelity fj = soundcheck::fidelity(j, source);
    EXPECT_GT(fj.snrDb, fw.snrDb - 0.1);
    const soundcheck::WorstWindow worst = soundcheck::worstWindow(fj, fw);
    EXPECT_LE(worst.db, 3.0) << "window at " << static_cast<double>(worst.window * soundcheck::kErrorWindow) / c.rate << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Joins, JoinsAtLowBitrates,
    testing::Values(LowBitrateCase{"speech_44100_hz_mono_64", soundpanel::Kind::Speech, 44100, 1, 64, 2},
                    LowBitrateCase{"speech_32000_hz_mono_48", soundpanel::Kind::Speech, 32000, 1, 48, 3},
                    LowBitrateCase{"music_44100_hz_mono_64", soundpanel::Kind::Music, 44100, 1, 64, 3},
                    LowBitrateCase{"speech_22050_hz_stereo_48", soundpanel::Kind::Speech, 22050, 2, 48, 2}),
    CaseName());

// The encoder uses no more threads than the processors it may run on (its
// affinity), unless ENCODEUR_THREADS asks for more: on one processor, a
// sound long enough for two blocks is encoded whole, byte for byte as on
// one thread.
TEST(Threads, NoMoreThanTheProcessorsTheEncoderMayUse)
{
    TempFolder dir;
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &set))
        ++cpu;
    writeSound(dir / "son.wav", {kWav16, 2, 44100, 2.0 * kBlock / 44100});
    const fs::path whole = encodeWith(1, dir / "son.wav", dir / "un", {});

    const auto onOneProcessor = [&](const std::string& folder, const std::vector<std::string>& environment) {
        return threadsThatEncoded(dir / "son.wav", dir / folder, {}, environment, cpu);
    };
    // An empty ENCODEUR_THREADS says nothing, whatever the tests were given.
    EXPECT_EQ(onOneProcessor("seul", {"ENCODEUR_THREADS="}), 1) << "cut into blocks on one processor";
    EXPECT_TRUE(slurp(dir / "seul" / "son.mp3") == slurp(whole));
    EXPECT_EQ(onOneProcessor("deux", {"ENCODEUR_THREADS=2"}), 2) << "two threads asked for, not given";
}

// A sound that cannot be read to its end fails as a whole, although its
// first block was encoded and written already: the temporary file goes, the
// source stays.
TEST(DamagedSound, FailsInItsLastBlockAndLeavesNothing)
{
    TempFolder dir;
    writeSound(dir / "son.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 2.0 * kBlock / 44100});
    std::string bytes = slurp(dir / "son.flac");
    std::fill(bytes.begin() + static_cast<long>(bytes.size() * 3 / 4), bytes.begin() + static_cast<long>(bytes.size() * 7 / 8), '\0');
    writeText(dir / "son.flac", bytes);

    RunOptions options;
    options.environment = {"ENCODEUR_THREADS=2"};
    const Outcome r = run(kBladeEnc, {"-delete", "son.flac"}, dir.path(), options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("« son.flac » : "), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"son.flac"});
}

} // namespace
} // namespace enctest
