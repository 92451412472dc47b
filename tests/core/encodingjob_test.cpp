/*
 * Runs whole encoding jobs against a stub encoder and a fake window, then checks the command line,
 * the derived file names, the status shown and the files left on disk. Each test builds a
 * JobFixture, adjusts the settings or the folders, writes a sound file and calls encode, which
 * fills the job's state and converts. The results are read from the job's state, the window's
 * recorded statuses and the stub's log of its runs. Environment variables set before encode tell
 * the stub how to end.
 */
#include "encodingjob.h"
#include "fakewindow.h"
#include "messages.h"
#include "stubfolder.h"
#include "switchbuilders.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>

namespace {

// Replaces {res}, {chemin} and {src} by the fixture's folders.
QString expand(const char *pattern, const StubFolder &f)
{
    // Only res ends with a slash, so patterns read "{res}Bladenc" but "{src}/chanson.wav". Text
    // without a placeholder comes back unchanged, which the bad path cases rely on.
    QString text = QString::fromUtf8(pattern);
    text.replace(QStringLiteral("{res}"), f.res);
    text.replace(QStringLiteral("{chemin}"), f.chemin);
    text.replace(QStringLiteral("{src}"), f.src);
    return text;
}

// Holds everything one job needs. The process's current folder is changed for as long as the
// fixture lives, so two of them should not overlap in time.
class JobFixture {
public:
    JobFixture() : job(window, runner)
    {
        window.current = FakeWindow::startupSettings();
        job.state().res = folder.res;
        job.state().chemin = folder.chemin;
        // Patterns are expanded in the current folder: make it the sound folder.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.src);
    }
    // This body runs before the members are destroyed, so the process has left the sound folder by
    // the time folder itself goes.
    ~JobFixture() { QDir::setCurrent(previousFolder); }

    // Runs the job on nom the way "Ouvrir" does.
    void encode(const QString &nom)
    {
        job.state().nom = nom;
        // The switches are built from the window's settings at this moment, so a test must change
        // window.current before calling encode. They have to be in the state before ConvertToMp3
        // assembles the line from them.
        BuildAllSwitches(window.settings(), job.state());
        // Tests look at the outcome right after this call, so it must not return before the
        // encoder has ended.
        job.ConvertToMp3();
    }

    // Members are built in this order and destroyed in reverse. The job is constructed from window
    // and runner, so both must stay declared above it.
    StubFolder folder;
    FakeWindow window;
    ProcessRunner runner;
    EncodingJob job;
    QString previousFolder;
};

// ---- the three command-line forms and the derived names --------------------

struct FormCase {
    const char *name;
    // Applied on top of the startup settings, so a row only states what differs from them.
    std::function<void(EncoderSettings &)> change;
    const char *chosen;            // the file picked; it is created under {src}
    const char *text;              // the command line as text
    // Element 0 is the program itself. Each entry is one argument however many blanks its expanded
    // path holds, which the text form cannot show.
    std::vector<const char *> arguments;
    // The short name. From 12 characters on, extension included, the extension becomes ".cor", and
    // a base longer than eight keeps its last eight: enregistrement.wav gives strement.cor,
    // abcdefgh.wav gives abcdefgh.cor, while chanson.wav with 11 characters stays as it is.
    const char *nom1;
    // Full path of the expected output. BladeEnc names it after the file it is handed, whereas the
    // two other forms are given a path built from the short name.
    const char *noms;
    // Grows with each change to the name: abcdefgh.wav gives 1 for its extension, abcdefghi.wav
    // gives 2 because its base is cut as well, and "ma chanson.wav" gives 3 because its blank is
    // dropped first.
    int nameChangedMessages;       // "Nom modifié" written before the outcome
};

// GoogleTest finds this overload by argument type and prints the row's name when a test fails,
// instead of a dump of the struct's bytes.
void PrintTo(const FormCase &c, std::ostream *os) { *os << c.name; }

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, BuildTheLineDeriveTheNamesAndSucceed)
{
    const FormCase &c = GetParam();
    JobFixture t;
    c.change(t.window.current);
    const QString chosen = expand(c.chosen, t.folder);
    StubFolder::write(chosen);

    t.encode(chosen);

    const QString noms = expand(c.noms, t.folder);
    // The text and the argument list are compared separately because they can differ: the L3Enc
    // text ends in a blank, for instance, which must not turn into an extra empty argument.
    EXPECT_EQ(t.job.commandLine().text, expand(c.text, t.folder));
    QStringList expectedArguments;
    for (const char *a : c.arguments)
        expectedArguments << expand(a, t.folder);
    EXPECT_EQ(t.job.commandLine().arguments, expectedArguments);
    EXPECT_EQ(t.job.state().nom1, QString::fromUtf8(c.nom1));
    EXPECT_EQ(t.job.state().noms, noms);
    EXPECT_EQ(t.window.statuses.count(Messages::NameChanged), c.nameChangedMessages);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + noms);
    EXPECT_TRUE(t.window.listenEnabled);

    // The encoder got exactly these arguments.
    const auto runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 1);
    // The stub logs further entries, such as its working folder, after its arguments, so only the
    // leading part is compared. With all files chosen, this also shows that "*.wav" reaches the
    // encoder unexpanded.
    EXPECT_EQ(runs[0].mid(0, expectedArguments.size()), expectedArguments);
}

const FormCase kFormCases[] = {
    {"startupOptions", [](EncoderSettings &) {}, "{src}/chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {src}/chanson.wav -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{src}/chanson.wav", "-outdir={chemin}"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"bladeEncEveryFragment",
     [](EncoderSettings &s) {
         // Every optional BladeEnc switch at once, which fixes their order in the line: delete,
         // bitrate, mono, crc, priority, quit.
         s.bitrateKbps = 40;
         s.channels = Channels::Mono;
         s.crc = s.deleteSource = true;
         s.priority = Priority::Highest;
     },
     "{src}/chanson.aif",
     "{res}Bladenc/BladeEnc -delete -40 -mono -crc -prio=highest -quit {src}/chanson.aif -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-delete", "-40", "-mono", "-crc", "-prio=highest", "-quit", "{src}/chanson.aif",
      "-outdir={chemin}"},
     "chanson.aif", "{chemin}/chanson.mp3", 0},
    {"bladeEncAllFiles", [](EncoderSettings &s) { s.fileCount = FileCount::AllFiles; }, "{src}/chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit *.wav *.aif -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "*.wav", "*.aif", "-outdir={chemin}"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"noEncoderSelectedIsBladeEnc", [](EncoderSettings &s) { s.encoder.reset(); }, "{src}/chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {src}/chanson.wav -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{src}/chanson.wav", "-outdir={chemin}"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"l3EncMonoCrc",
     [](EncoderSettings &s) {
         // This form runs the same BladeEnc program with another argument order, and gives the
         // bitrate in bits per second: 128 becomes "-br 128000".
         s.encoder = EncoderKind::L3EncEmulation;
         s.channels = Channels::Mono;
         // Asking to delete the source adds nothing to the line in this form; only the crc setting
         // shows up.
         s.crc = s.deleteSource = true;
     },
     "{src}/chanson.wav", "{res}Bladenc/BladeEnc {src}/chanson.wav {chemin}/chanson.mp3 -br 128000 -dm -crc ",
     {"{res}Bladenc/BladeEnc", "{src}/chanson.wav", "{chemin}/chanson.mp3", "-br", "128000", "-dm", "-crc"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"pluggerMonoCrcHigher",
     [](EncoderSettings &s) {
         s.encoder = EncoderKind::Plugger;
         s.channels = Channels::Mono;
         s.crc = true;
         // Plugger has a single priority switch: Higher gives "-z", and the startup priority in
         // the next row gives no switch.
         s.priority = Priority::Higher;
     },
     "{src}/chanson.wav", "{res}Plugger/Plugger -b 128 -dm -z -c {src}/chanson.wav {chemin}/chanson.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "-dm", "-z", "-c", "{src}/chanson.wav", "{chemin}/chanson.mp3"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"pluggerLowPriorityNoZ", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; }, "{src}/chanson.wav",
     "{res}Plugger/Plugger -b 128 {src}/chanson.wav {chemin}/chanson.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/chanson.wav", "{chemin}/chanson.mp3"}, "chanson.wav",
     "{chemin}/chanson.mp3", 0},
    // A blank in the folder only: the file is copied, its name unchanged.
    {"blankInFolder", [](EncoderSettings &) {}, "{src}/Mes Sons/chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {chemin}/chanson.wav -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{chemin}/chanson.wav", "-outdir={chemin}"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    // A blank in the name: removed, shortened, copied as a ".cor" file.
    {"blankInName", [](EncoderSettings &) {}, "{src}/ma chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {chemin}/achanson.cor -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{chemin}/achanson.cor", "-outdir={chemin}"},
     "achanson.cor", "{chemin}/achanson.mp3", 3},
    // A long name without a blank: BladeEnc gets the original file and names
    // its output after it, so that is the output the job looks for.
    {"longNameBladeEnc", [](EncoderSettings &) {}, "{src}/enregistrement.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {src}/enregistrement.wav -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{src}/enregistrement.wav", "-outdir={chemin}"},
     "strement.cor", "{chemin}/enregistrement.mp3", 2},
    {"longNameL3Enc", [](EncoderSettings &s) { s.encoder = EncoderKind::L3EncEmulation; },
     "{src}/enregistrement.wav",
     "{res}Bladenc/BladeEnc {src}/enregistrement.wav {chemin}/strement.mp3 -br 128000 ",
     {"{res}Bladenc/BladeEnc", "{src}/enregistrement.wav", "{chemin}/strement.mp3", "-br", "128000"},
     "strement.cor", "{chemin}/strement.mp3", 2},
    {"twelveCharactersEightBase", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; },
     "{src}/abcdefgh.wav", "{res}Plugger/Plugger -b 128 {src}/abcdefgh.wav {chemin}/abcdefgh.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/abcdefgh.wav", "{chemin}/abcdefgh.mp3"}, "abcdefgh.cor",
     "{chemin}/abcdefgh.mp3", 1},
    {"thirteenCharactersNineBase", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; },
     "{src}/abcdefghi.wav", "{res}Plugger/Plugger -b 128 {src}/abcdefghi.wav {chemin}/bcdefghi.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/abcdefghi.wav", "{chemin}/bcdefghi.mp3"}, "bcdefghi.cor",
     "{chemin}/bcdefghi.mp3", 2},
    // Shortening counts characters: a name outside the Basic Multilingual
    // Plane is cut between characters, never inside one.
    {"nonBmpLongName", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; },
     "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav",
     "{res}Plugger/Plugger -b 128 {src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav "
     "{chemin}/\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav",
      "{chemin}/\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.mp3"},
     "\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.cor", "{chemin}/\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.mp3", 2},
};

INSTANTIATE_TEST_SUITE_P(Table, Forms, ::testing::ValuesIn(kFormCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The state must end up with Plugger's spelling of each switch, "-b 128 " and not BladeEnc's "-128
// ". The trailing blank belongs to each fragment, since the fragments are joined to form the text.
TEST(Forms, RewrittenFragmentsStayInTheJobState)
{
    JobFixture t;
    t.window.current.encoder = EncoderKind::Plugger;
    t.window.current.channels = Channels::Mono;
    t.window.current.crc = true;
    t.window.current.priority = Priority::Highest;
    StubFolder::write(t.folder.src + "/chanson.wav");
    t.encode(t.folder.src + "/chanson.wav");
    EXPECT_EQ(t.job.state().freq, "-b 128 ");
    EXPECT_EQ(t.job.state().monster, "-dm ");
    EXPECT_EQ(t.job.state().criq, "-c ");
    EXPECT_EQ(t.job.state().prio, "-z ");
}

TEST(Forms, AllFilesExpandsInTheCurrentFolderAndBlankForcesOneFile)
{
    JobFixture t;
    t.window.current.fileCount = FileCount::AllFiles;
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    // A blank in the chosen path means that one file is copied and encoded, so the job switches
    // the window itself from all files to one file, exactly once.
    EXPECT_EQ(t.window.oneFileSelections, 1);
    EXPECT_EQ(t.window.current.fileCount, FileCount::OneFile);
    EXPECT_TRUE(t.job.commandLine().arguments.contains(t.folder.chemin + "/chanson.wav"));
    EXPECT_FALSE(t.job.commandLine().arguments.contains("*.wav"));
}

// ---- names that a shell would have changed reach the encoder intact --------

class OddNames : public ::testing::TestWithParam<const char *> {};

TEST_P(OddNames, ReachTheEncoderAsOneArgument)
{
    JobFixture t;
    // This form passes input and output as two plain arguments right after the program, so the log
    // can be checked at positions 1 and 2.
    t.window.current.encoder = EncoderKind::L3EncEmulation;
    const QString chosen = t.folder.src + "/" + QString::fromUtf8(GetParam());
    StubFolder::write(chosen);
    t.encode(chosen);
    const auto runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 1);
    // Without a blank the chosen path itself is handed over; with one, its copy.
    const QString expectedInput = chosen.contains(' ') ? t.job.state().nom : chosen;
    EXPECT_EQ(runs[0].value(1), expectedInput);
    EXPECT_EQ(runs[0].value(2), t.job.state().noms);
    EXPECT_TRUE(QFileInfo::exists(t.job.state().noms));
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.job.state().noms);
    // Had a shell seen the name, its "touch pwned" would have created this file in the current
    // folder, which the fixture set to the sound folder.
    EXPECT_FALSE(QFileInfo::exists(t.folder.src + "/pwned"));
}

INSTANTIATE_TEST_SUITE_P(Table, OddNames,
                         ::testing::Values("it's \"quoted\".wav", "$(touch pwned).wav", "`touch pwned`.wav",
                                           "a;touch pwned.wav", "-lead.wav", "été à l'œil.wav",
                                           "\U0001F3B5 musique.wav", "a|b&c>d.wav", "tab\there.wav"),
                         [](const auto &info) { return "name" + std::to_string(info.index); });

// ---- how a run is judged ---------------------------------------------------

struct OutcomeCase {
    const char *name;
    const char *bytes;
    const char *exitCode;
    const char *signal;
    bool success;
};

void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.name; }

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

// Size and exit are judged together: the file must reach five bytes and the encoder must end
// normally with status 0. On failure the output name is cleared and listening stays disabled, so
// nothing can be played from a failed run.
TEST_P(Outcomes, OnlyAFileOfFiveBytesFromACleanExitIsASuccess)
{
    const OutcomeCase &c = GetParam();
    JobFixture t;
    // Set before encode because the stub inherits the environment when it starts. A signal of "0"
    // means that it ends by itself.
    setenv("STUB_BYTES", c.bytes, 1);
    setenv("STUB_EXIT", c.exitCode, 1);
    setenv("STUB_SIGNAL", c.signal, 1);
    StubFolder::write(t.folder.src + "/chanson.wav");
    t.encode(t.folder.src + "/chanson.wav");
    const QString expected = t.folder.chemin + "/chanson.mp3";
    if (c.success) {
        EXPECT_EQ(t.window.status(), Messages::EncodedIn + expected);
        EXPECT_EQ(t.job.state().noms, expected);
        EXPECT_TRUE(t.window.listenEnabled);
    } else {
        EXPECT_EQ(t.window.status(), Messages::EncodingFailed);
        EXPECT_TRUE(t.job.state().noms.isEmpty());
        EXPECT_FALSE(t.window.listenEnabled);
    }
}

// Four and five bytes sit on either side of the limit. The last two rows write 100 bytes, enough
// by size, so only the exit status or the signal can make them fail.
INSTANTIATE_TEST_SUITE_P(Table, Outcomes,
                         ::testing::Values(OutcomeCase{"fourBytes", "4", "0", "0", false},
                                           OutcomeCase{"fiveBytes", "5", "0", "0", true},
                                           OutcomeCase{"noBytes", "0", "0", "0", false},
                                           OutcomeCase{"nonZeroExit", "100", "1", "0", false},
                                           OutcomeCase{"killed", "100", "0", "9", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Outcomes, MissingEncoderFailsAndTheOldOutputIsGone)
{
    JobFixture t;
    QFile::remove(t.folder.res + "Bladenc/BladeEnc");
    // An output left by an earlier run, large enough to pass the size check. Unless the job
    // removes it before starting, a run that never happened could be taken for a success.
    StubFolder::write(t.folder.chemin + "/chanson.mp3", QByteArray(100, 'o'));
    StubFolder::write(t.folder.src + "/chanson.wav");
    t.encode(t.folder.src + "/chanson.wav");
    EXPECT_EQ(t.job.lastRun().kind, RunOutcome::Kind::NotStarted);
    EXPECT_EQ(t.window.status(), Messages::EncodingFailed);
    EXPECT_FALSE(QFileInfo::exists(t.folder.chemin + "/chanson.mp3"));
}

// ---- path failures ---------------------------------------------------------

class BadPaths : public ::testing::TestWithParam<const char *> {};

// The four paths lack a folder, everything, an extension and a file name. No file is created for
// them, yet the status is BadPath and not EncodingFailed: the form of the path is what gets
// refused.
TEST_P(BadPaths, AbortWithoutRunningTheEncoder)
{
    JobFixture t;
    // A name from an earlier job, planted to show that an aborted job clears it.
    t.job.state().noms = "left over";
    t.encode(expand(GetParam(), t.folder));
    EXPECT_EQ(t.window.status(), Messages::BadPath);
    EXPECT_TRUE(t.job.state().noms.isEmpty());
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_TRUE(t.folder.runs().isEmpty());
}

// The application folder's path holds a "." ("App Folder.v1"): a name
// without one must not send the job looking outside the output folder.
INSTANTIATE_TEST_SUITE_P(Table, BadPaths, ::testing::Values("chanson.wav", "", "{src}/chanson", "{src}/"),
                         [](const auto &info) { return "path" + std::to_string(info.index); });

TEST(BadPaths, NameWithoutDotAfterACopyKeepsTheCopyAndDeletesNothingOutside)
{
    JobFixture t;
    // With no dot in "machanson", the last dot of the copy's full path is the one in "App
    // Folder.v1". Cutting there and adding ".mp3" would give this very file, which the job would
    // then delete as an old output.
    const QString outside = t.folder.res + "App Folder.mp3";  // what a search into the folder part would name
    StubFolder::write(outside);
    StubFolder::write(t.folder.src + "/ma chanson");
    t.encode(t.folder.src + "/ma chanson");
    EXPECT_EQ(t.window.status(), Messages::BadPath);
    // The blank is removed and the copy made before the missing dot is noticed, so the copy stays.
    // Its nine-character base was not shortened either.
    EXPECT_TRUE(QFileInfo::exists(t.folder.chemin + "/machanson"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(t.folder.runs().isEmpty());
}

// ---- the copy into the output folder ---------------------------------------

TEST(Copy, ReplacesAnOlderFileOfTheSameName)
{
    JobFixture t;
    StubFolder::write(t.folder.chemin + "/chanson.wav", "older");
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav", "the new content");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.wav"), "the new content");
    // From here on the job works with the copy: nom no longer holds the path that was chosen.
    EXPECT_EQ(t.job.state().nom, t.folder.chemin + "/chanson.wav");
}

TEST(Copy, OntoItselfKeepsTheFile)
{
    JobFixture t;
    // The output folder's path holds a blank, so a file chosen there is "copied" onto itself.
    const QByteArray content(5000, 's');
    StubFolder::write(t.folder.chemin + "/chanson.wav", content);
    t.encode(t.folder.chemin + "/chanson.wav");
    // Source and target are the same file here, so removing the target before copying would
    // destroy the only copy of the sound.
    EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.wav"), content);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/chanson.mp3");
}

TEST(Copy, ChosenMp3InTheOutputFolderIsNotDeletedBeforeTheRun)
{
    JobFixture t;
    // Without an encoder nothing can rewrite the file, so its content afterwards depends only on
    // what the job does before the run.
    QFile::remove(t.folder.res + "Bladenc/BladeEnc");
    const QByteArray content(300, 'm');
    StubFolder::write(t.folder.chemin + "/chanson.mp3", content);
    t.encode(t.folder.chemin + "/chanson.mp3");
    // The output derived from chanson.mp3 is chanson.mp3 itself. Clearing away the old output must
    // therefore spare a file that is also the input.
    EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.mp3"), content);
    EXPECT_EQ(t.window.status(), Messages::EncodingFailed);
}

struct CopyFailure {
    const char *name;
    // Runs once the fixture exists, so it can damage folders that are already set up.
    std::function<QString(StubFolder &)> prepare;  // returns the chosen path
};

void PrintTo(const CopyFailure &c, std::ostream *os) { *os << c.name; }

class CopyFailures : public ::testing::TestWithParam<CopyFailure> {};

// The paths are well formed, so the status is EncodingFailed and not BadPath. The job must stop at
// the failed copy, without starting the encoder on a file that is absent or incomplete.
TEST_P(CopyFailures, EndTheJobWithoutEncoderOrPartialFile)
{
    JobFixture t;
    const QString chosen = GetParam().prepare(t.folder);
    t.encode(chosen);
    EXPECT_EQ(t.window.status(), Messages::EncodingFailed);
    EXPECT_TRUE(t.job.state().noms.isEmpty());
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_TRUE(t.folder.runs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(t.folder.chemin + "/chanson.wav"));
}

// Each path goes through "Mes Sons" because the blank is what forces a copy; without it the
// encoder would get the chosen path directly and no copy could fail.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailures,
    ::testing::Values(CopyFailure{"missingSource", [](StubFolder &f) { return f.src + "/Mes Sons/chanson.wav"; }},
                      CopyFailure{"sourceIsAFolder",
                                  [](StubFolder &f) {
                                      // Creates a folder that bears the sound file's name, so the
                                      // path exists but cannot be copied as a file.
                                      QDir().mkpath(f.src + "/Mes Sons/chanson.wav");
                                      return f.src + "/Mes Sons/chanson.wav";
                                  }},
                      CopyFailure{"missingOutputFolder",
                                  [](StubFolder &f) {
                                      // The source is written and readable in this case, so the
                                      // failure comes from the target side alone.
                                      QDir(f.chemin).removeRecursively();
                                      StubFolder::write(f.src + "/Mes Sons/chanson.wav");
                                      return f.src + "/Mes Sons/chanson.wav";
                                  }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
