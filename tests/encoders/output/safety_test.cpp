// What the encoders do with their outputs and their sources: "-delete"
// only of a source whose MP3 is whole and that is unchanged, output
// folders made or refused, signals and crashes mid-run, memory running
// out, closed standard outputs, size limits, outputs that are not files,
// read-only and moved folders.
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
