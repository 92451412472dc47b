// What the encoders do with sources, outputs and failures: "-delete" and
// its read-back, signals mid-run, closed outputs, size limits, outputs that
// are not files, bad input and bad usage.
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

// "-outdir=" makes a missing folder, and the folders above it, as
// "mkdir -p" does; when it cannot, it says why, and every source stays.
struct FolderCase {
    const char* name;
    std::string outdir;
    std::function<void(const fs::path&)> prepare; // in the test folder
    std::string finding;                          // in the message; empty when the encoding succeeds
};

using OutputFolders = CaseTest<FolderCase>;

TEST_P(OutputFolders, AreMadeOrTheReasonGiven)
{
    const FolderCase& c = GetParam();
    const Sound sound;
    writeSound(dir / "a.wav", sound);
    writeSound(dir / "b.wav", sound);
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / "son.wav", sound);
    c.prepare(dir.path());
    std::optional<ReadOnlyFolder> readOnly;
    if (fs::is_directory(dir / "lecture"))
        readOnly.emplace(dir / "lecture");
    if (readOnly && !readOnly->ok())
        GTEST_SKIP() << "this file system cannot make a folder read-only for root";

    const Outcome r = run(kBladeEnc, {"-delete", "a.wav", "b.wav", "-outdir=" + c.outdir}, dir.path());
    if (c.finding.empty()) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(filesIn(dir / c.outdir), (std::set<std::string>{"a.mp3", "b.mp3"}));
        expectSoundsLike(dir / c.outdir / "a.mp3", dir / "ref" / "son.wav", soundcheck::sameChannels(pitchesOf(sound)));
        EXPECT_FALSE(fs::exists(dir / "a.wav"));
    } else {
        EXPECT_EQ(r.exitCode, 1);
        for (const char* name : {"a.wav", "b.wav"}) {
            EXPECT_NE(r.err.find("« " + std::string(name) + " » : " + c.finding), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
        }
        EXPECT_EQ(r.err.find("Too many"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, OutputFolders,
    testing::Values(FolderCase{"missing", "mp3", [](const fs::path&) {}, ""},
                    FolderCase{"missing_with_its_parents", "sons/encodés/mp3", [](const fs::path&) {}, ""},
                    FolderCase{"existing_through_a_link", "lien/mp3",
                               [](const fs::path& d) {
                                   fs::create_directory(d / "vrai");
                                   fs::create_directory_symlink("vrai", d / "lien");
                               },
                               ""},
                    FolderCase{"below_a_file", "fichier/mp3", [](const fs::path& d) { writeText(d / "fichier", ""); },
                               "« fichier » existe et n'est pas un dossier"},
                    FolderCase{"a_dangling_link", "perdu",
                               [](const fs::path& d) { fs::create_symlink("nulle-part", d / "perdu"); },
                               "« perdu » est un lien symbolique qui ne mène à rien"},
                    FolderCase{"a_loop_of_links", "boucle/mp3",
                               [](const fs::path& d) { fs::create_symlink("boucle", d / "boucle"); },
                               "dossier « boucle » inaccessible : trop de liens symboliques"},
                    FolderCase{"in_a_read_only_folder", "lecture/mp3",
                               [](const fs::path& d) { fs::create_directory(d / "lecture"); },
                               "impossible de créer le dossier « lecture/mp3 » : permission refusée"}),
    CaseName());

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

// A kill in the middle of an encoding (its blocks on three threads) never
// leaves a file under the final name; the signals that can be caught also
// remove the temporary file (an abort or a crash too).
using Kill = CaseTest<int>;

TEST_P(Kill, LeavesNoPartialMp3)
{
    const int sig = GetParam();
    writeSound(dir / "long.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 240.0});
    fs::create_directory(dir / "mp3");
    RunOptions options;
    options.environment = {"ENCODEUR_THREADS=3"};
    const pid_t pid = start(kBladeEnc, {"-320", "long.wav", "-outdir=mp3"}, dir.path(), options);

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

INSTANTIATE_TEST_SUITE_P(Encoders, Kill, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGSEGV, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Memory running out (a limit on the address space, prlimit(1) as
// setrlimit(2) sets it), with many threads asked for, at every point of the
// run from the start on: never a crash. Each run ends with its MP3 and the
// source deleted, or with a French word, exit status 1, no temporary file
// and the source kept.
TEST(Exhaustion, EndsInFrenchAndLeavesNothing)
{
    TempFolder dir;
    writeSound(dir / "source.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30.0});
    fs::create_directory(dir / "mp3");
    RunOptions options;
    options.environment = {"ENCODEUR_THREADS=64"};
    int failed = 0;
    for (const int megabytes : {16, 32, 64, 96, 128, 192, 256, 384, 512}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        fs::copy_file(dir / "source.wav", dir / "in.wav", fs::copy_options::overwrite_existing);
        fs::remove(dir / "mp3" / "in.mp3");
        const Outcome r = run("/usr/bin/prlimit", {"--as=" + std::to_string(megabytes << 20), kBladeEnc, "-delete", "in.wav", "-outdir=mp3"},
                              dir.path(), options);
        ASSERT_EQ(r.signal, 0) << "crashed";
        if (r.exitCode == 0) {
            EXPECT_EQ(filesIn(dir / "mp3"), std::set<std::string>{"in.mp3"});
            EXPECT_FALSE(fs::exists(dir / "in.wav"));
            continue;
        }
        ++failed;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("« in.wav » : mémoire insuffisante"), std::string::npos) << r.err;
        EXPECT_TRUE(filesIn(dir / "mp3").empty());
        EXPECT_TRUE(slurp(dir / "in.wav") == slurp(dir / "source.wav"));
    }
    EXPECT_GT(failed, 0) << "memory never ran out";
}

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

// "-delete" deletes the file it encoded, in the state it encoded it, or
// nothing: a source replaced (an editor saving by rename), still being
// recorded, rewritten or gone while its MP3 was made is kept. The encoder
// is stopped (SIGSTOP) while its MP3 is being made, the source changed,
// and the encoder let go on.
struct ChangeCase {
    const char* name;
    std::function<void(const fs::path&)> change; // of dir/in.wav
    std::string finding;
    bool sourceThere = true;
};

using ChangedSources = CaseTest<ChangeCase>;

TEST_P(ChangedSources, AreNotDeleted)
{
    const ChangeCase& c = GetParam();
    writeSound(dir / "in.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 60.0});
    // As a recorder leaves it while it records: the sizes left open.
    std::string bytes = slurp(dir / "in.wav");
    bytes.replace(4, 4, "\xff\xff\xff\xff");
    bytes.replace(bytes.find("data") + 4, 4, "\xff\xff\xff\xff");
    writeText(dir / "in.wav", bytes);
    writeSound(dir / "autre.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.5});
    const std::string errName = (dir / "erreurs.txt").string();
    const int errFd = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(errFd, 0);
    RunOptions options;
    options.stderrFd = errFd;

    const pid_t pid = start(kBladeEnc, {"-delete", "in.wav"}, dir.path(), options);
    close(errFd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : filesIn(dir.path()))
            writing = writing || name.starts_with(".encodage-");
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGSTOP);
    // After the file's last change, by more than a tick of the clock that
    // stamps files.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (writing)
        c.change(dir.path());
    kill(pid, SIGCONT);
    const Outcome r = wait(pid);
    ASSERT_TRUE(writing) << "the encoder never began its MP3";
    const std::string err = slurp(errName);

    EXPECT_EQ(r.exitCode, 1) << err;
    EXPECT_NE(err.find("« in.wav » : encodé, mais " + c.finding), std::string::npos) << err;
    EXPECT_TRUE(readHeaders(dir / "in.mp3").clean);
    EXPECT_EQ(fs::exists(dir / "in.wav"), c.sourceThere);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, ChangedSources,
    testing::Values(ChangeCase{"replaced_by_a_rename", [](const fs::path& d) { fs::rename(d / "autre.wav", d / "in.wav"); },
                               "le fichier source a été remplacé par un autre pendant l'encodage ; il n'est pas effacé"},
                    ChangeCase{"still_being_recorded",
                               [](const fs::path& d) {
                                   std::ofstream(d / "in.wav", std::ios::binary | std::ios::app) << std::string(44100 * 4, '\x10');
                               },
                               "le fichier source a changé pendant l'encodage"},
                    ChangeCase{"rewritten_in_place",
                               [](const fs::path& d) {
                                   std::fstream f(d / "in.wav", std::ios::binary | std::ios::in | std::ios::out);
                                   f.seekp(100000);
                                   f << std::string(4096, '\x20');
                               },
                               "le fichier source a changé pendant l'encodage"},
                    // Its time of change put back, as "cp -p", "rsync -t --inplace" or "touch -r" do.
                    ChangeCase{"rewritten_in_place_its_time_put_back",
                               [](const fs::path& d) {
                                   const std::string name = (d / "in.wav").string();
                                   struct stat before {};
                                   ASSERT_EQ(stat(name.c_str(), &before), 0);
                                   {
                                       std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
                                       f.seekp(100000);
                                       f << std::string(4096, '\x20');
                                   }
                                   const timespec times[2] = {before.st_atim, before.st_mtim};
                                   ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
                               },
                               "le fichier source a changé pendant l'encodage"},
                    ChangeCase{"removed", [](const fs::path& d) { fs::remove(d / "in.wav"); },
                               "le fichier source a disparu ou a été renommé pendant l'encodage", false}),
    CaseName());

// A source that sounds where its MP3 would be silent: its only sounding
// channel is one the fold leaves out (low frequencies), or its two channels
// cancel out in a mono mix, however quiet the recording. Silent throughout,
// no MP3 is written (it would hold nothing of the sound); silent in parts,
// the MP3 is written with a warning, but "-delete" keeps the source. The
// same MP3 is written with "-delete" as without: when the MP3 decoded
// again is silent where the source sounds (a tone that the low-pass of a
// low bitrate removes), the source is kept and said so, exit status 1.
// Silence itself, digital or a 16-bit file's dither, is no sound: its MP3
// stands in for it, and a quiet recording that does not cancel out is
// encoded and deleted like any other.
struct SilenceCase {
    const char* name;
    std::function<void(const fs::path&)> make; // writes dir/in.wav
    std::vector<std::string> args;
    int exitCode;
    bool mp3Written;
    std::string finding; // on standard error; empty: nothing is said of the file there
    bool sourceKept = true;
};

using SilentMp3s = CaseTest<SilenceCase>;

TEST_P(SilentMp3s, AreNeverTakenForTheSound)
{
    const SilenceCase& c = GetParam();
    c.make(dir / "in.wav");
    const std::string source = slurp(dir / "in.wav");
    std::vector<std::string> args{"in.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const Outcome r = run(kBladeEnc, args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.finding.empty()) {
        EXPECT_EQ(r.err.find("« in.wav » : "), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find("« in.wav » : " + c.finding), std::string::npos) << r.err;
    }
    if (c.sourceKept) {
        EXPECT_TRUE(slurp(dir / "in.wav") == source) << "the source is gone or changed";
    } else {
        EXPECT_FALSE(fs::exists(dir / "in.wav"));
    }
    EXPECT_EQ(fs::exists(dir / "in.mp3"), c.mp3Written);
    if (c.mp3Written) {
        EXPECT_TRUE(readHeaders(dir / "in.mp3").clean);
        const soundcheck::Sound decoded = soundcheck::decodeMp3((dir / "in.mp3").string());
        EXPECT_TRUE(decoded.ok) << decoded.error;
        EXPECT_GT(decoded.frames, 0);
    }
}

// Six channels with a tone on the low-frequency one alone.
void lowFrequenciesOnly(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 2.0, 0.8, 60, {}, {}, {0, 0, 0, 1, 0, 0}});
}
// Two channels, the second the first inverted.
void antiPhase(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.5, 440, {}, {}, {1, -1}});
}
// The same at `decibels` below full scale.
std::function<void(const fs::path&)> antiPhaseAt(double decibels)
{
    return [decibels](const fs::path& p) {
        writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, std::pow(10.0, decibels / 20), 440, {}, {}, {1, -1}});
    };
}
// A quiet recording, 60 dB below full scale, whose channels do not cancel.
void quietRecording(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.001});
}
// Digital silence.
void digitalSilence(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 2.0, 0.0});
}
// The dither of a 16-bit file, alone: one step either way at random, the
// second channel the first inverted.
void ditherInAntiPhase(const fs::path& p)
{
    constexpr int kRate = 44100;
    std::vector<float> pcm(2 * 2 * kRate);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        seed = seed * 1103515245u + 12345u;
        const float step = static_cast<float>(static_cast<int>((seed >> 16) % 3) - 1) / 32768.0f;
        pcm[i] = step;
        pcm[i + 1] = -step;
    }
    ASSERT_TRUE(soundfixture::writeSamples(p, pcm, kRate, 2));
}
// A tone above what a 64 kbit/s MP3 keeps: it decodes as silence.
void highTone(const fs::path& p)
{
    writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.5, 0.5, 12000});
}
// Six channels: a second of the low-frequency channel alone, then a
// second of every channel.
void lowFrequenciesThenAll(const fs::path& p)
{
    const fs::path dir = p.parent_path();
    lowFrequenciesOnly(dir / "basses.wav");
    writeSound(dir / "tous.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 1.0, 0.5});
    const Outcome r = run("/usr/bin/sox", {"basses.wav", "tous.wav", p.filename().string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << "sox (scripts/install-deps.sh): " << r.err;
    fs::remove(dir / "basses.wav");
    fs::remove(dir / "tous.wav");
}

const std::string kCancelled = "le MP3 serait muet alors que le fichier son ne l'est pas (ses deux canaux s'annulent";
const std::string kKeptAfterReadBack = "encodé, mais le fichier source n'est pas effacé : le MP3 relu est muet vers ";

INSTANTIATE_TEST_SUITE_P(
    Encoders, SilentMp3s,
    testing::Values(
        SilenceCase{"low_frequencies_only_deleted", lowFrequenciesOnly, {"-delete"}, 1, false,
                    "le MP3 serait muet alors que le fichier son ne l'est pas (seuls des canaux"},
        SilenceCase{"low_frequencies_only", lowFrequenciesOnly, {}, 1, false, "le MP3 serait muet"},
        SilenceCase{"anti_phase_mixed_to_mono_deleted", antiPhase, {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_0_dB", antiPhaseAt(0), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_20_dB", antiPhaseAt(-20), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_40_dB", antiPhaseAt(-40), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_at_minus_60_dB", antiPhaseAt(-60), {"-delete", "-mono"}, 1, false, kCancelled},
        SilenceCase{"anti_phase_mixed_to_mono_l3enc", antiPhase, {"-br", "128000", "-dm", "out.mp3"}, 1, false,
                    "le MP3 serait muet"},
        SilenceCase{"quiet_recording_deleted", quietRecording, {"-delete"}, 0, true, "", false},
        SilenceCase{"quiet_recording_mixed_to_mono_deleted", quietRecording, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"digital_silence_deleted", digitalSilence, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"dither_in_anti_phase_deleted", ditherInAntiPhase, {"-delete", "-mono"}, 0, true, "", false},
        SilenceCase{"silent_in_parts", lowFrequenciesThenAll, {}, 0, true,
                    "attention : le MP3 est muet par endroits alors que le fichier son ne l'est pas"},
        SilenceCase{"silent_in_parts_deleted", lowFrequenciesThenAll, {"-delete"}, 1, true, kKeptAfterReadBack + "0,0 s"},
        SilenceCase{"high_tone_lost_by_the_low_pass", highTone, {"-64"}, 0, true, ""},
        SilenceCase{"high_tone_lost_by_the_low_pass_deleted", highTone, {"-64", "-delete"}, 1, true,
                    kKeptAfterReadBack + "0,0 s"}),
    CaseName());

// Inputs that cannot be encoded: a message naming the file and saying why
// in French (never libsndfile's or the system's English), exit status 1,
// nothing written, the source kept although "-delete" was asked.
struct BadInput {
    const char* name;
    std::function<void(const fs::path&)> make; // writes dir/in.wav (or not)
    std::string finding;                        // in the message
    std::string outdir = "mp3";                 // relative to the test folder
};

using BadInputs = CaseTest<BadInput>;

TEST_P(BadInputs, AreReportedAndWriteNothing)
{
    const BadInput& c = GetParam();
    c.make(dir / "in.wav");
    fs::create_directory(dir / "mp3");
    writeText(dir / "fichier", "");
    const auto before = contentsOf(dir.path());

    const Outcome r = run(kBladeEnc, {"-delete", "in.wav", "-outdir=" + c.outdir}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("« in.wav » : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.finding), std::string::npos) << r.err;
    for (const char* english : {"Error", "error", "Warning", "Format", " file", "not ", "Too many", "denied", "9223372036854775807"})
        EXPECT_EQ(r.err.find(english), std::string::npos) << r.err;
    EXPECT_TRUE(contentsOf(dir.path()) == before) << "files changed";
    EXPECT_TRUE(filesIn(dir / "mp3").empty());
}

void goodSound(const fs::path& p)
{
    writeSound(p, {});
}
// A whole 1-second stereo sound, cut to `bytes`.
std::function<void(const fs::path&)> cutSound(int format, std::uintmax_t bytes)
{
    return [format, bytes](const fs::path& p) {
        writeSound(p, {format, 2, 44100, 1.0});
        fs::resize_file(p, bytes);
    };
}
// A whole 2-second stereo sound (mono for the formats that have only
// that), cut to 60 % of its bytes.
std::function<void(const fs::path&)> cutToMost(int format, int channels = 2)
{
    return [format, channels](const fs::path& p) {
        writeSound(p, {format, channels, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 2.0});
        fs::resize_file(p, fs::file_size(p) * 6 / 10);
    };
}
// A sound of `format` without its last byte: for Ogg, its last page is cut.
std::function<void(const fs::path&)> lastByteCut(int format)
{
    return [format](const fs::path& p) {
        writeSound(p, {format, 2, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 2.0});
        fs::resize_file(p, fs::file_size(p) - 1);
    };
}
// Two sounds of `format` joined end to end (a chained Ogg file, say).
std::function<void(const fs::path&)> twiceChained(int format)
{
    return [format](const fs::path& p) {
        writeSound(p, {format, 2, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 1.0});
        const std::string once = slurp(p);
        writeText(p, once + once);
    };
}
// Two MP3 files joined end to end, the second after an ID3v2 tag of its
// own or right after the first one's frames; with `crc`, made by lame with
// a CRC in every frame (its information frame then stands where the CRC
// would).
std::function<void(const fs::path&)> mp3sJoined(bool tagBetween, bool crc = false)
{
    return [tagBetween, crc](const fs::path& p) {
        if (crc) {
            writeSound(p.parent_path() / "son.wav", {});
            run(LAME_PATH, {"--quiet", "-p", "son.wav", p.filename().string()}, p.parent_path());
        } else {
            writeSound(p, {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 1.0});
        }
        const std::string once = slurp(p);
        const std::string tag = tagBetween ? std::string("ID3\x04\0\0\0\0\0\0", 10) : std::string();
        writeText(p, once + tag + once);
    };
}
// A whole sound, its bytes at `at` (found after `marker`) replaced by
// `bytes`.
std::function<void(const fs::path&)> patched(int format, const std::string& marker, std::size_t at, std::string bytes)
{
    return [=](const fs::path& p) {
        writeSound(p, {format, 2, 44100, 1.0});
        std::string file = slurp(p);
        file.replace(file.find(marker) + at, bytes.size(), bytes);
        writeText(p, file);
    };
}
// A whole MP3 of 2 s with its information frame, damaged by `damage(bytes,
// at)`, `at` the start of its frame in the middle: the decoder would
// resynchronise past the damage without a word.
std::function<void(const fs::path&)> damagedMp3(std::function<void(std::string&, std::size_t)> damage)
{
    return [damage](const fs::path& p) {
        writeSound(p, {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 2.0});
        std::string bytes = slurp(p);
        std::vector<std::size_t> starts;
        for (std::size_t at = firstFrameAt(bytes); at + 4 <= bytes.size();) {
            const auto header = frameHeaderAt(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
            if (!header)
                break;
            starts.push_back(at);
            at += header->length;
        }
        ASSERT_GT(starts.size(), 20u);
        damage(bytes, starts[starts.size() / 2]);
        writeText(p, bytes);
    };
}

// A WAV whose data chunk says 0 bytes while its RIFF size is exact: what
// follows is a 4000-byte "id3 " chunk, not sound.
void emptyWavWithTag(const fs::path& p)
{
    fs::create_directories(p.parent_path() / "ref");
    const fs::path whole = p.parent_path() / "ref" / "son.wav";
    writeSound(whole, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.0});
    std::string bytes = slurp(whole);
    fs::remove(whole);
    std::string tag = "ID3\x03" + std::string(3996, '\x7f');
    bytes += "id3 " + std::string("\xa0\x0f\0\0", 4) + tag;
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    writeText(p, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, BadInputs,
    testing::Values(
        BadInput{"missing", [](const fs::path&) {}, "fichier ou dossier introuvable"},
        BadInput{"empty", [](const fs::path& p) { writeText(p, ""); }, "fichier son illisible"},
        BadInput{"not_audio", [](const fs::path& p) { writeText(p, "Bonjour, ceci est du texte.\n"); },
                 "format de fichier son non reconnu"},
        BadInput{"a_loop_of_links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
                 "trop de liens symboliques"},
        BadInput{"no_channel", patched(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "fmt ", 10, std::string(2, '\0')), "canaux"},
        BadInput{"one_hertz", [](const fs::path& p) { writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 3.0}); },
                 "fréquence d'échantillonnage de 1 Hz trop basse"},
        BadInput{"header_only", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44), "tronqué"},
        BadInput{"wav_data_size_zero_then_a_tag", emptyWavWithTag, "le fichier ne contient aucun son"},
        BadInput{"truncated_wav", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50000), "tronqué"},
        BadInput{"truncated_aiff", cutSound(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 50000), "tronqué"},
        BadInput{"truncated_wave64", cutToMost(SF_FORMAT_W64 | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_rf64", cutToMost(SF_FORMAT_RF64 | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_au", cutToMost(SF_FORMAT_AU | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_voc", cutToMost(SF_FORMAT_VOC | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_nist", cutToMost(SF_FORMAT_NIST | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_avr", cutToMost(SF_FORMAT_AVR | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_8svx", cutToMost(SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1), "tronqué"},
        BadInput{"truncated_flac", cutToMost(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_ogg_vorbis", cutToMost(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "tronqué"},
        BadInput{"truncated_opus", cutToMost(SF_FORMAT_OGG | SF_FORMAT_OPUS), "tronqué"},
        // The header of the last page, which says the stream ends, is still there.
        BadInput{"ogg_vorbis_cut_in_its_last_page", lastByteCut(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "tronqué"},
        BadInput{"opus_cut_in_its_last_page", lastByteCut(SF_FORMAT_OGG | SF_FORMAT_OPUS), "tronqué"},
        // libsndfile would read the first stream only.
        BadInput{"chained_ogg_vorbis", twiceChained(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "plusieurs flux enchaînés"},
        BadInput{"chained_opus", twiceChained(SF_FORMAT_OGG | SF_FORMAT_OPUS), "plusieurs flux enchaînés"},
        BadInput{"flacs_joined", twiceChained(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "plusieurs flux mis bout à bout"},
        // The decoder would stop where the first one's information frame says.
        BadInput{"mp3s_joined", mp3sJoined(false), "des MP3 mis bout à bout"},
        BadInput{"mp3s_joined_with_a_tag_between", mp3sJoined(true), "des MP3 mis bout à bout"},
        BadInput{"mp3s_with_crc_joined", mp3sJoined(false, true), "des MP3 mis bout à bout"},
        BadInput{"truncated_mp3_with_crc",
                 [](const fs::path& p) {
                     // The first of the two, cut to 6/10 of its length.
                     mp3sJoined(false, true)(p);
                     fs::resize_file(p, fs::file_size(p) / 2 * 6 / 10);
                 },
                 "tronqué"},
        BadInput{"truncated_mp3", cutToMost(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), "tronqué"},
        BadInput{"mp3_zeroed_in_the_middle",
                 damagedMp3([](std::string& b, std::size_t at) { b.replace(at - 300, 1500, std::string(1500, '\0')); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_frame_header_smashed",
                 damagedMp3([](std::string& b, std::size_t at) { b.replace(at, 4, "\x12\x34\x56\x78"); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_cut_out_in_the_middle", damagedMp3([](std::string& b, std::size_t at) { b.erase(at + 10, 500); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_bytes_inserted",
                 damagedMp3([](std::string& b, std::size_t at) { b.insert(at + 10, std::string(50, '\x55')); }),
                 "fichier MP3 tronqué ou abîmé"},
        // The COMM chunk announces 2 s, the SSND chunk holds 1 s.
        BadInput{"aiff_frame_count_beyond_its_sound",
                 patched(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "COMM", 10, std::string("\0\x01\x58\x88", 4)), "tronqué"},
        // A chunk whose id is no text and whose size leads nowhere, before
        // the sound: the damage is named.
        BadInput{"wav_damaged_before_its_sound",
                 patched(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", 0, "\x01\x02\x03\x04"),
                 "fichier WAV abîmé : ses blocs s'interrompent à l'octet 36, avant celui du son"},
        BadInput{"a_folder", [](const fs::path& p) { fs::create_directory(p); }, "ce n'est pas un fichier ordinaire"},
        BadInput{"output_folder_is_a_file", goodSound, "« fichier » existe et n'est pas un dossier", "fichier"}),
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
            const auto end = head.find_first_not_of("-abcdefghijklmnopqrstuvwxyz0123456789=", at);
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
                         testing::Values(Help{"BladeEnc", &kBladeEnc, {"-320", "-mono", "-crc", "-prio=", "-delete", "-quit", "-outdir=", "-br", "-dm", "--version"}},
                                         Help{"Plugger", &kPlugger, {"-b", "-dm", "-z", "-c", "--version"}}),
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

// The output folder moved (once, or twice) while an MP3 is being made, the
// encoder stopped (SIGSTOP) meanwhile: the MP3 lands in the folder wherever it
// went, and no temporary file is left; ended by SIGTERM instead, it removes
// its temporary file from the moved folder. While it is stopped, its
// temporary file is locked, whatever the name the program runs under: a
// clean-up that follows the lock protocol (as the window's) leaves it alone.
struct StoppedCase {
    const char* name;
    std::string program;            // "BladeEnc", "bladeenc" (a link to it), "Plugger"
    std::vector<std::string> moves; // the folder's names in turn, after "mp3"
    int signal = 0;                 // sent while it is stopped; 0: it goes on
    bool deleteSource = false;
};

using StoppedMidFile = CaseTest<StoppedCase>;

TEST_P(StoppedMidFile, KeepsItsTemporaryFileWhereverTheFolderGoes)
{
    const StoppedCase& c = GetParam();
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 60.0};
    writeSound(dir / "long.wav", sound);
    fs::copy_file(dir / "long.wav", dir / "copie.wav");
    fs::create_directory(dir / "mp3");
    fs::create_directory(dir / "loin");
    std::string program = c.program == "Plugger" ? kPlugger : kBladeEnc;
    if (c.program == "bladeenc") {
        fs::create_symlink(kBladeEnc, dir / "bladeenc");
        program = (dir / "bladeenc").string();
    }
    std::vector<std::string> args{"long.wav", "-outdir=mp3"};
    if (c.program == "Plugger")
        args = {"-b", "128", "long.wav", "mp3/long.mp3"};
    if (c.deleteSource)
        args.insert(args.begin(), "-delete");

    const pid_t pid = start(program, args, dir.path());
    // Once the MP3's first bytes are in: the lock is taken before that (a
    // clean-up in the instant between the file's creation and its lock may
    // remove it; the encoder then makes another).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string temporary;
    while (temporary.empty() && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const std::string& name : filesIn(dir / "mp3"))
            temporary = name.starts_with(".encodage-") && fs::file_size(dir / "mp3" / name, ec) > 0 ? name : temporary;
        if (temporary.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGSTOP);
    // The clean-up the window does at closing, as the folder's lock protocol says.
    EXPECT_EQ(removeUnusedTemporaries(FolderHandle((dir / "mp3").string())), 0);
    EXPECT_TRUE(temporary.empty() || fs::exists(dir / "mp3" / temporary));
    fs::path folder = dir / "mp3";
    for (const std::string& move : c.moves) {
        fs::rename(folder, dir / move);
        folder = dir / move;
    }
    if (c.signal != 0)
        kill(pid, c.signal);
    kill(pid, SIGCONT);
    const Outcome r = wait(pid);
    ASSERT_FALSE(temporary.empty()) << "the encoder never began its MP3";

    EXPECT_EQ(fs::exists(dir / "mp3"), c.moves.empty());
    if (c.signal != 0) {
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_TRUE(filesIn(folder).empty());
        EXPECT_TRUE(fs::exists(dir / "long.wav"));
        return;
    }
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(filesIn(folder), std::set<std::string>{"long.mp3"});
    expectSoundsLike(folder / "long.mp3", dir / "copie.wav", soundcheck::sameChannels(pitchesOf(sound)));
    EXPECT_EQ(fs::exists(dir / "long.wav"), !c.deleteSource);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, StoppedMidFile,
    testing::Values(StoppedCase{"moved", "BladeEnc", {"ailleurs"}},
                    StoppedCase{"moved_twice_under_a_link_named_bladeenc", "bladeenc", {"ailleurs", "loin/encore"}},
                    StoppedCase{"moved_with_delete", "BladeEnc", {"ailleurs"}, 0, true},
                    StoppedCase{"plugger_moved", "Plugger", {"ailleurs"}},
                    StoppedCase{"not_moved_then_terminated", "bladeenc", {}, SIGTERM},
                    StoppedCase{"moved_then_terminated", "BladeEnc", {"ailleurs"}, SIGTERM},
                    StoppedCase{"plugger_moved_twice_then_terminated", "Plugger", {"ailleurs", "loin/encore"}, SIGTERM}),
    CaseName());

} // namespace enctest
