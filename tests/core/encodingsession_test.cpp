#include "encodingsession.h"
#include "fakeencoderprocess.h"
#include "fakewindow.h"
#include "jobfixture.h"
#include "messages.h"
#include "outputcopies.h"
#include "qtencoderprocess.h"
#include "stubfolder.h"
#include "switchbuilders.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// Replaces {res}, {chemin} and {src} by the fixture's folders.
QString expand(const char *pattern, const StubFolder &f)
{
    QString text = QString::fromUtf8(pattern);
    text.replace(QStringLiteral("{res}"), f.res);
    text.replace(QStringLiteral("{chemin}"), f.chemin);
    text.replace(QStringLiteral("{src}"), f.src);
    return text;
}

// ---- the three command-line forms and the derived names --------------------

struct FormCase {
    const char *name;
    std::function<void(EncoderSettings &)> change;
    const char *chosen;            // the file picked; it is created under {src}
    const char *text;              // the command line as text
    std::vector<const char *> arguments;
    const char *nom1;
    const char *noms;
    int nameChangedMessages;       // "Nom modifié" written before the outcome
};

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
    EXPECT_EQ(t.session.commandLine().text, expand(c.text, t.folder));
    QStringList expectedArguments;
    for (const char *a : c.arguments)
        expectedArguments << expand(a, t.folder);
    EXPECT_EQ(t.session.commandLine().arguments, expectedArguments);
    EXPECT_EQ(t.session.state().nom1, QString::fromUtf8(c.nom1));
    EXPECT_EQ(t.session.state().noms, noms);
    EXPECT_EQ(t.window.statuses.count(Messages::NameChanged), c.nameChangedMessages);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + noms);
    EXPECT_TRUE(t.window.listenEnabled);
    EXPECT_EQ(t.window.busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(t.ends, 1);

    // The encoder got exactly these arguments.
    const auto runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].mid(0, expectedArguments.size()), expectedArguments);
}

const FormCase kFormCases[] = {
    {"startupOptions", [](EncoderSettings &) {}, "{src}/chanson.wav",
     "{res}Bladenc/BladeEnc -128 -prio=lower -quit {src}/chanson.wav -outdir={chemin}",
     {"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit", "{src}/chanson.wav", "-outdir={chemin}"},
     "chanson.wav", "{chemin}/chanson.mp3", 0},
    {"bladeEncEveryFragment",
     [](EncoderSettings &s) {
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
         s.encoder = EncoderKind::L3EncEmulation;
         s.channels = Channels::Mono;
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
    // Lengths count UTF-16 units: a character outside the Basic
    // Multilingual Plane counts two, and a cut never splits it.
    {"nonBmpLongName", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; },
     "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav",
     "{res}Plugger/Plugger -b 128 {src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav "
     "{chemin}/\U0001F3B9\U0001F3BAabcd.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9\U0001F3BAabcd.wav",
      "{chemin}/\U0001F3B9\U0001F3BAabcd.mp3"},
     "\U0001F3B9\U0001F3BAabcd.cor", "{chemin}/\U0001F3B9\U0001F3BAabcd.mp3", 2},
    // The eight-unit cut would begin inside the note: seven units are kept.
    {"cutInsideAPair", [](EncoderSettings &s) { s.encoder = EncoderKind::L3EncEmulation; },
     "{src}/x\U0001F3B5abcdefg.wav",
     "{res}Bladenc/BladeEnc {src}/x\U0001F3B5abcdefg.wav {chemin}/abcdefg.mp3 -br 128000 ",
     {"{res}Bladenc/BladeEnc", "{src}/x\U0001F3B5abcdefg.wav", "{chemin}/abcdefg.mp3", "-br", "128000"},
     "abcdefg.cor", "{chemin}/abcdefg.mp3", 2},
    // Four notes and ".wav": eight characters but twelve units, so shortened.
    {"twelveUnitsEightCharacters", [](EncoderSettings &s) { s.encoder = EncoderKind::Plugger; },
     "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.wav",
     "{res}Plugger/Plugger -b 128 {src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.wav "
     "{chemin}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.mp3",
     {"{res}Plugger/Plugger", "-b", "128", "{src}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.wav",
      "{chemin}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.mp3"},
     "\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.cor", "{chemin}/\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8.mp3", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Forms, ::testing::ValuesIn(kFormCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Forms, RewrittenFragmentsStayInTheJobState)
{
    JobFixture t;
    t.window.current.encoder = EncoderKind::Plugger;
    t.window.current.channels = Channels::Mono;
    t.window.current.crc = true;
    t.window.current.priority = Priority::Highest;
    StubFolder::write(t.folder.src + "/chanson.wav");
    t.encode(t.folder.src + "/chanson.wav");
    EXPECT_EQ(t.session.state().freq, "-b 128 ");
    EXPECT_EQ(t.session.state().monster, "-dm ");
    EXPECT_EQ(t.session.state().criq, "-c ");
    EXPECT_EQ(t.session.state().prio, "-z ");
}

TEST(Forms, AllFilesLeavesAChosenFileThePatternsWouldNotTakeAlone)
{
    // The patterns take .wav and .aif(f): a FLAC (or a hidden file) chosen
    // with "Tous les fichiers" is encoded alone.
    for (const char *name : {"chanson.flac", ".cachée.wav"}) {
        JobFixture t;
        t.window.current.fileCount = FileCount::AllFiles;
        StubFolder::write(t.folder.src + "/autre.wav");
        StubFolder::write(t.folder.src + "/" + name);
        t.encode(t.folder.src + "/" + name);
        EXPECT_EQ(t.window.oneFileSelections, 1) << name;
        EXPECT_TRUE(t.session.commandLine().arguments.contains(t.folder.src + "/" + name));
        EXPECT_FALSE(t.session.commandLine().arguments.contains("*.wav"));
        EXPECT_FALSE(QFileInfo::exists(t.folder.chemin + "/autre.mp3"));
    }
    // A WAV keeps the folder.
    JobFixture t;
    t.window.current.fileCount = FileCount::AllFiles;
    StubFolder::write(t.folder.src + "/CHANSON.AIFF");
    t.encode(t.folder.src + "/CHANSON.AIFF");
    EXPECT_EQ(t.window.oneFileSelections, 0);
    EXPECT_TRUE(t.session.commandLine().arguments.contains("*.wav"));
}

TEST(Forms, AllFilesExpandsInTheCurrentFolderAndBlankForcesOneFile)
{
    JobFixture t;
    t.window.current.fileCount = FileCount::AllFiles;
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(t.window.oneFileSelections, 1);
    EXPECT_EQ(t.window.current.fileCount, FileCount::OneFile);
    EXPECT_TRUE(t.session.commandLine().arguments.contains(t.folder.chemin + "/chanson.wav"));
    EXPECT_FALSE(t.session.commandLine().arguments.contains("*.wav"));
}

// ---- names that a shell would have changed reach the encoder intact --------

class OddNames : public ::testing::TestWithParam<const char *> {};

TEST_P(OddNames, ReachTheEncoderAsOneArgument)
{
    JobFixture t;
    t.window.current.encoder = EncoderKind::L3EncEmulation;
    const QString chosen = t.folder.src + "/" + QString::fromUtf8(GetParam());
    StubFolder::write(chosen);
    t.encode(chosen);
    const auto runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 1);
    // Without a blank the chosen path itself is handed over; with one, its copy.
    const QString expectedInput = chosen.contains(' ') ? t.session.state().nom : chosen;
    EXPECT_EQ(runs[0].value(1), expectedInput);
    EXPECT_EQ(runs[0].value(2), t.session.state().noms);
    EXPECT_TRUE(QFileInfo::exists(t.session.state().noms));
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.session.state().noms);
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
    const char *failure = "";  // the status of a failure
};

void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.name; }

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, OnlyAFileOfFiveBytesFromACleanExitIsASuccess)
{
    const OutcomeCase &c = GetParam();
    JobFixture t;
    setenv("STUB_BYTES", c.bytes, 1);
    setenv("STUB_EXIT", c.exitCode, 1);
    setenv("STUB_SIGNAL", c.signal, 1);
    StubFolder::write(t.folder.src + "/chanson.wav");
    t.encode(t.folder.src + "/chanson.wav");
    const QString expected = t.folder.chemin + "/chanson.mp3";
    if (c.success) {
        EXPECT_EQ(t.window.status(), Messages::EncodedIn + expected);
        EXPECT_EQ(t.session.state().noms, expected);
        EXPECT_TRUE(t.window.listenEnabled);
    } else {
        EXPECT_EQ(t.window.status(), QString::fromUtf8(c.failure));
        EXPECT_TRUE(t.session.state().noms.isEmpty());
        EXPECT_FALSE(t.window.listenEnabled);
    }
}

// Without a reason from the encoder, "Encodage avorté" alone, but a crash
// says so.
INSTANTIATE_TEST_SUITE_P(Table, Outcomes,
                         ::testing::Values(OutcomeCase{"fourBytes", "4", "0", "0", false, "Encodage avorté"},
                                           OutcomeCase{"fiveBytes", "5", "0", "0", true},
                                           OutcomeCase{"noBytes", "0", "0", "0", false, "Encodage avorté"},
                                           OutcomeCase{"nonZeroExit", "100", "1", "0", false, "Encodage avorté"},
                                           OutcomeCase{"killed", "100", "0", "9", false,
                                                       "Encodage avorté (encodeur arrêté par le signal 9)"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Outcomes, MissingEncoderSaysSoAndTheEarlierOutputStays)
{
    for (const EncoderKind kind : {EncoderKind::BladeEnc, EncoderKind::Plugger}) {
        JobFixture t;
        t.window.current.encoder = kind;
        const QString program = t.folder.res + (kind == EncoderKind::Plugger ? "Plugger/Plugger" : "Bladenc/BladeEnc");
        QFile::remove(program);
        StubFolder::write(t.folder.chemin + "/chanson.mp3", QByteArray(100, 'o'));
        StubFolder::write(t.folder.src + "/chanson.wav");
        t.encode(t.folder.src + "/chanson.wav");
        EXPECT_EQ(t.session.lastRun().kind, RunOutcome::Kind::NotStarted);
        EXPECT_EQ(t.session.lastRun().code, ENOENT);
        EXPECT_EQ(t.window.status(), "Encodage avorté (encodeur introuvable : " + program + ")");
        EXPECT_TRUE(t.session.state().noms.isEmpty());
        EXPECT_FALSE(t.window.listenEnabled);
        EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.mp3"), QByteArray(100, 'o'));
    }
}

// The reason the encoder gives for the file it was handed, whatever name it
// gives the file.
TEST(Outcomes, EncodersReasonReachesTheStatusLine)
{
    for (const EncoderKind kind : {EncoderKind::BladeEnc, EncoderKind::L3EncEmulation, EncoderKind::Plugger}) {
        JobFixture t;
        t.window.current.encoder = kind;
        StubFolder::write(t.folder.src + "/chanson.wav");
        setenv("STUB_FAIL", "chanson.wav", 1);
        setenv("STUB_EXIT", "1", 1);
        t.encode(t.folder.src + "/chanson.wav");
        EXPECT_EQ(t.window.status(), "Encodage avorté (fichier son illisible)");
        EXPECT_TRUE(t.session.state().noms.isEmpty());
    }
}

// "Tous les fichiers" in a folder where another input gives the chosen
// file's MP3 its name ("song.wav" beside the chosen "song.aif"), over an
// encoder that reports progress and one that does not.
TEST(Outcomes, AllFilesNeverTakesAnotherInputsMp3ForTheChosenFiles)
{
    struct Case {
        bool silent;
        const char *failing;
        const char *exitCode;
        const char *status;  // {noms}: song.mp3 in the output folder
    };
    // A silent encoder that exits well has encoded every input.
    for (const Case &c : {Case{true, "song.aif/broken.wav", "1",
                               "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodé : song.aif : échec de l'encodeur)"},
                          Case{false, "song.aif/broken.wav", "1",
                               "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodés : song.aif : fichier son "
                               "illisible ; broken.wav : fichier son illisible)"},
                          Case{true, "", "0", "Encodage achevé en: {chemin} (3 fichiers MP3)"}}) {
        JobFixture t;
        t.window.current.fileCount = FileCount::AllFiles;
        for (const char *name : {"song.wav", "song.aif", "zz.wav"})
            StubFolder::write(t.folder.src + "/" + name);
        StubFolder::write(t.folder.src + "/broken.wav", "8 bytes.");
        if (c.silent)
            setenv("STUB_SILENT", "1", 1);
        setenv("STUB_FAIL", c.failing, 1);
        setenv("STUB_EXIT", c.exitCode, 1);
        t.encode(t.folder.src + "/song.aif");
        ASSERT_TRUE(QFileInfo::exists(t.folder.chemin + "/song.mp3"));
        const QString noms = t.folder.chemin + "/song.mp3";
        QString status = QString::fromUtf8(c.status);
        status.replace("{chemin}", t.folder.chemin);
        EXPECT_EQ(t.window.status(), status) << c.silent << c.exitCode;
        // song.mp3 is the chosen file's, or song.wav's: the first MP3 made.
        EXPECT_EQ(t.session.state().noms, noms);
        EXPECT_TRUE(t.window.listenEnabled);
    }
}

// "Effacer Wav-Aif" with a source the encoder encoded but could not
// delete: the MP3 is made, so the job succeeds, says why the source stayed
// and lets the user play it. Not when the MP3 of the chosen file's name is
// another input's (the others' MP3 files are told), nor without "Effacer
// Wav-Aif".
TEST(Outcomes, ASourceNotDeletedIsASuccessWithTheEncodersReason)
{
    const QString reason = "encodé, mais impossible d'effacer le fichier source (Permission non accordée)";
    struct Case {
        const char *name;
        bool deleteSource;
        bool allFiles;
        const char *kept;     // the stub writes their MP3, then fails them
        const char *failing;  // the stub fails them
        const char *chosen;   // under {src}
        QString status;       // {noms}: the chosen file's MP3
        const char *played;   // the MP3 "Ecouter " plays, or none
    };
    for (const Case &c :
         {Case{"oneFile", true, false, "chanson.wav", "", "chanson.wav",
               "Encodage achevé en: {noms} (source non effacée : " + reason + ")", "chanson.mp3"},
          // The stub writes song.mp3 for song.wav and song.aif: one MP3.
          Case{"allFiles", true, true, "chanson.wav", "autre.wav", "chanson.wav",
               "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodé : autre.wav : fichier son illisible) "
               "(source non effacée : chanson.wav : " + reason + ")", "chanson.mp3"},
          // song.wav makes song.mp3; the chosen song.aif failed.
          Case{"anotherInputsMp3", true, true, "", "song.aif", "song.aif",
               "Encodage achevé en: {chemin} (3 fichiers MP3 ; non encodé : song.aif : fichier son illisible)",
               "autre.mp3"},
          Case{"notAskedToDelete", false, false, "chanson.wav", "", "chanson.wav", "Encodage avorté (" + reason + ")", ""}}) {
        SCOPED_TRACE(c.name);
        JobFixture t;
        t.window.current.deleteSource = c.deleteSource;
        t.window.current.fileCount = c.allFiles ? FileCount::AllFiles : FileCount::OneFile;
        for (const char *name : {"chanson.wav", "autre.wav", "song.wav", "song.aif"})
            StubFolder::write(t.folder.src + "/" + name);
        setenv("STUB_KEEP", c.kept, 1);
        setenv("STUB_FAIL", c.failing, 1);
        setenv("STUB_EXIT", "1", 1);
        t.encode(t.folder.src + "/" + c.chosen);
        const QString noms = t.folder.chemin + "/" + QString::fromUtf8(c.chosen).section('.', 0, 0) + ".mp3";
        QString status = c.status;
        status.replace("{noms}", noms).replace("{chemin}", t.folder.chemin);
        EXPECT_EQ(t.window.status(), status);
        const QString played = *c.played ? t.folder.chemin + "/" + c.played : QString();
        EXPECT_EQ(t.window.listenEnabled, !played.isEmpty());
        EXPECT_EQ(t.session.state().noms, played);
        EXPECT_TRUE(QFileInfo::exists(t.folder.src + "/" + c.chosen));
    }
}

// An MP3 of the same name from an earlier job stays until the encoder
// replaces it, and only a file this run wrote counts as its result.
struct EarlierCase {
    const char *name;
    const char *exitCode;
    bool inputFails;     // the encoder writes nothing
    bool success;
};

void PrintTo(const EarlierCase &c, std::ostream *os) { *os << c.name; }

class EarlierMp3 : public ::testing::TestWithParam<EarlierCase> {};

TEST_P(EarlierMp3, StaysUntilReplacedAndIsNeverTakenForTheResult)
{
    const EarlierCase &c = GetParam();
    JobFixture t;
    const QString noms = t.folder.chemin + "/chanson.mp3";
    StubFolder::write(noms, QByteArray(300, 'o'));
    StubFolder::write(t.folder.src + "/chanson.wav");
    setenv("STUB_EXIT", c.exitCode, 1);
    if (c.inputFails)
        setenv("STUB_FAIL", "chanson.wav", 1);
    t.encode(t.folder.src + "/chanson.wav");
    if (c.success) {
        EXPECT_EQ(t.window.status(), Messages::EncodedIn + noms);
        EXPECT_EQ(StubFolder::read(noms), QByteArray(100, 'x'));
    } else {
        EXPECT_EQ(t.window.status(), c.inputFails ? Messages::failedBecause("fichier son illisible")
                                                  : Messages::EncodingFailed);
        EXPECT_TRUE(t.session.state().noms.isEmpty());
        EXPECT_EQ(StubFolder::read(noms).size(), c.inputFails ? 300 : 100);
        if (c.inputFails) {
            EXPECT_EQ(StubFolder::read(noms), QByteArray(300, 'o'));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierMp3,
                         ::testing::Values(EarlierCase{"replaced", "0", false, true},
                                           EarlierCase{"failedRunKeepsIt", "1", true, false},
                                           EarlierCase{"cleanExitWithoutWritingIsNoResult", "0", true, false},
                                           EarlierCase{"writtenButFailedExit", "1", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- path failures ---------------------------------------------------------

class BadPaths : public ::testing::TestWithParam<const char *> {};

TEST_P(BadPaths, AbortWithoutRunningTheEncoder)
{
    JobFixture t;
    t.session.state().noms = "left over";
    t.encode(expand(GetParam(), t.folder));
    EXPECT_EQ(t.window.status(), Messages::BadPath);
    EXPECT_TRUE(t.session.state().noms.isEmpty());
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
    const QString outside = t.folder.res + "App Folder.mp3";  // what a search into the folder part would name
    StubFolder::write(outside);
    StubFolder::write(t.folder.src + "/ma chanson");
    t.encode(t.folder.src + "/ma chanson");
    EXPECT_EQ(t.window.status(), Messages::BadPath);
    EXPECT_TRUE(QFileInfo::exists(t.folder.chemin + "/machanson"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(t.folder.runs().isEmpty());
}

// ---- the copy into the output folder ---------------------------------------

TEST(Copy, ReplacesTheProgramsEarlierCopyButNeverAUsersFile)
{
    JobFixture t;
    const QString copy = t.folder.chemin + "/chanson.wav";
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav", "the first content");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(StubFolder::read(copy), "the first content");
    EXPECT_TRUE(OutputCopies(t.folder.chemin).isCopy("chanson.wav"));

    // Its own earlier copy is replaced.
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav", "the new content");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(StubFolder::read(copy), "the new content");
    EXPECT_EQ(t.session.state().nom, copy);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/chanson.mp3");

    // A file the user put there in its place is not.
    QFile::remove(copy);
    StubFolder::write(copy, "the user's own");
    const int runs = static_cast<int>(t.folder.runs().size());
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(StubFolder::read(copy), "the user's own");
    EXPECT_EQ(t.window.status(), "Encodage avorté (« chanson.wav » existe déjà dans " + t.folder.chemin + ")");
    EXPECT_EQ(t.folder.runs().size(), runs);
}

TEST(Copy, NeverWritesThroughALinkAtTheCopysName)
{
    JobFixture t;
    const QString elsewhere = t.folder.root + "/ailleurs.wav";
    StubFolder::write(elsewhere, "precious");
    ASSERT_TRUE(QFile::link(elsewhere, t.folder.chemin + "/chanson.wav"));
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav", "the new content");
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(StubFolder::read(elsewhere), "precious");
    EXPECT_TRUE(QFileInfo(t.folder.chemin + "/chanson.wav").isSymLink());
    EXPECT_EQ(t.window.status(), "Encodage avorté (« chanson.wav » existe déjà dans " + t.folder.chemin + ")");
    EXPECT_TRUE(t.folder.runs().isEmpty());
}

TEST(Copy, OntoItselfKeepsTheFile)
{
    JobFixture t;
    // The output folder's path holds a blank, so a file chosen there is "copied" onto itself.
    const QByteArray content(5000, 's');
    StubFolder::write(t.folder.chemin + "/chanson.wav", content);
    t.encode(t.folder.chemin + "/chanson.wav");
    EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.wav"), content);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/chanson.mp3");
}

// The copy runs beside the event loop: its progress shows, and a stop ends
// the job at once, leaving no partial copy, nothing listed, the source as
// it was and no encoder run.
TEST(Copy, ShowsItsProgressAndThenEncodesTheCopy)
{
    JobFixture t;
    QByteArray content(5 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    StubFolder::write(t.folder.src + "/Mes Sons/chanson.wav", content);
    t.encode(t.folder.src + "/Mes Sons/chanson.wav");
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/chanson.mp3");
    EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.wav"), content);
    const QStringList copying = t.window.statuses.filter(QRegularExpression("^Copie en cours : \\d+ %$"));
    ASSERT_GE(copying.size(), 2);
    EXPECT_EQ(copying.first(), "Copie en cours : 0 %");
    EXPECT_EQ(copying.last(), "Copie en cours : 100 %");
    int previous = -1;
    for (const QString &text : copying) {
        const int percent = text.section(' ', 4, 4).toInt();
        EXPECT_GT(percent, previous) << text.toStdString();
        previous = percent;
    }
    // Shown before the encoder's own progress.
    EXPECT_LT(t.window.statuses.lastIndexOf("Copie en cours : 100 %"),
              t.window.statuses.indexOf(QRegularExpression("Encodage en cours : .*")));
    EXPECT_EQ(t.window.busyChanges, (QList<bool>{true, false}));
}

TEST(Copy, StopsAtOnceAndLeavesNothing)
{
    JobFixture t;
    // Large and sparse: the copy cannot be over before the stop is seen.
    const QString source = t.folder.src + "/Mes Sons/chanson.wav";
    StubFolder::write(source, "RIFF");
    ASSERT_TRUE(QFile::resize(source, qint64(4) << 30));
    const FileIdentity before = identityOf(source);
    t.window.onStatus = [&](const QString &text) {
        if (text.startsWith("Copie en cours"))
            t.session.stop();
    };
    t.encode(source);
    EXPECT_EQ(t.window.status(), Messages::Interrupted);
    EXPECT_TRUE(t.session.wasStopped());
    EXPECT_EQ(t.ends, 1);
    EXPECT_EQ(t.window.busyChanges, (QList<bool>{true, false}));
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_TRUE(t.session.state().noms.isEmpty());
    EXPECT_TRUE(t.folder.runs().isEmpty());
    // No copy, no temporary file, no list: the folder is as it was.
    EXPECT_TRUE(QDir(t.folder.chemin)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(identityOf(source), before);

    // The next job copies and encodes.
    t.window.onStatus = nullptr;
    ASSERT_TRUE(QFile::resize(source, 4000));
    t.encode(source);
    EXPECT_FALSE(t.session.wasStopped());
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/chanson.mp3");
    EXPECT_TRUE(OutputCopies(t.folder.chemin).isCopy("chanson.wav"));
}

// ---- MP3 files as sources -----------------------------------------------------

TEST(Mp3Source, ChosenInTheOutputFolderWouldBeItsOwnResult)
{
    // The output folder's path holds a blank: the "copy" is the file itself.
    for (const EncoderKind kind : {EncoderKind::BladeEnc, EncoderKind::L3EncEmulation, EncoderKind::Plugger}) {
        JobFixture t;
        t.window.current.encoder = kind;
        const QByteArray content(300, 'm');
        StubFolder::write(t.folder.chemin + "/chanson.mp3", content);
        t.encode(t.folder.chemin + "/chanson.mp3");
        EXPECT_EQ(StubFolder::read(t.folder.chemin + "/chanson.mp3"), content);
        EXPECT_EQ(t.window.status(), "Encodage avorté (le MP3 remplacerait le fichier choisi)");
        EXPECT_TRUE(t.folder.runs().isEmpty());
        EXPECT_FALSE(t.window.listenEnabled);
    }
}

TEST(Mp3Source, ElsewhereIsEncodedAndACopyNeverTakesAnMp3Name)
{
    struct Case {
        const char *chosen;  // under {src}
        const char *copy;    // in the output folder, or empty
        const char *noms;
    };
    for (const Case &c : {Case{"chanson.mp3", "", "chanson.mp3"}, Case{"Mes Sons/a b.MP3", "ab.cor", "ab.mp3"},
                          Case{"Mes Sons/ma chanson.mp3", "achanson.cor", "achanson.mp3"}}) {
        JobFixture t;
        const QString chosen = t.folder.src + "/" + c.chosen;
        StubFolder::write(chosen, "an mp3 of the user's");
        t.encode(chosen);
        EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/" + c.noms) << c.chosen;
        EXPECT_EQ(StubFolder::read(chosen), "an mp3 of the user's");
        if (*c.copy) {
            EXPECT_EQ(t.session.state().nom, t.folder.chemin + "/" + c.copy);
            EXPECT_EQ(StubFolder::read(t.folder.chemin + "/" + c.copy), "an mp3 of the user's");
            EXPECT_TRUE(OutputCopies(t.folder.chemin).isCopy(c.copy));
        }
    }
}

struct CopyFailure {
    const char *name;
    std::function<QString(StubFolder &)> prepare;  // returns the chosen path
};

void PrintTo(const CopyFailure &c, std::ostream *os) { *os << c.name; }

class CopyFailures : public ::testing::TestWithParam<CopyFailure> {};

TEST_P(CopyFailures, EndTheJobWithoutEncoderOrPartialFile)
{
    JobFixture t;
    const QString chosen = GetParam().prepare(t.folder);
    t.encode(chosen);
    EXPECT_EQ(t.window.status(), "Encodage avorté (copie impossible dans " + t.folder.chemin + ")");
    EXPECT_TRUE(t.session.state().noms.isEmpty());
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_TRUE(t.folder.runs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(t.folder.chemin + "/chanson.wav"));
    // No temporary file is left either.
    EXPECT_TRUE(QDir(t.folder.chemin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .filter(".part").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFailures,
    ::testing::Values(CopyFailure{"missingSource", [](StubFolder &f) { return f.src + "/Mes Sons/chanson.wav"; }},
                      CopyFailure{"sourceIsAFolder",
                                  [](StubFolder &f) {
                                      QDir().mkpath(f.src + "/Mes Sons/chanson.wav");
                                      return f.src + "/Mes Sons/chanson.wav";
                                  }},
                      CopyFailure{"sourceIsAFifo",
                                  [](StubFolder &f) {
                                      QDir().mkpath(f.src + "/Mes Sons");
                                      mkfifo(QFile::encodeName(f.src + "/Mes Sons/chanson.wav").constData(), 0600);
                                      return f.src + "/Mes Sons/chanson.wav";
                                  }},
                      CopyFailure{"missingOutputFolder",
                                  [](StubFolder &f) {
                                      QDir(f.chemin).removeRecursively();
                                      StubFolder::write(f.src + "/Mes Sons/chanson.wav");
                                      return f.src + "/Mes Sons/chanson.wav";
                                  }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- following the encoder ---------------------------------------------------

// The encoder of these tests is played by the test: it writes the MP3 and
// sends the lines a real encoder would.
class Following : public ::testing::Test {
protected:
    Following() : t(JobFixture::Encoder::Fake) { StubFolder::write(t.folder.src + "/un.wav"); }

    void startAllFiles(int inputs)
    {
        for (int i = 2; i <= inputs; ++i)
            StubFolder::write(t.folder.src + QStringLiteral("/f%1.wav").arg(i, 2, 10, QLatin1Char('0')));
        t.window.current.fileCount = FileCount::AllFiles;
        t.encode(t.folder.src + "/un.wav");
    }
    void writeMp3(const QString &name = "un.mp3") { StubFolder::write(t.folder.chemin + "/" + name, QByteArray(100, 'x')); }

    JobFixture t;
};

TEST_F(Following, OneFileShowsThePercentageAsItComes)
{
    t.encode(t.folder.src + "/un.wav");
    ASSERT_EQ(t.fake().starts.size(), 1);
    EXPECT_TRUE(t.session.isRunning());
    EXPECT_EQ(t.window.busyChanges, QList<bool>{true});
    t.fake().report(FakeEncoderProcess::start(t.folder.src + "/un.wav"));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 0 %");
    t.fake().report(FakeEncoderProcess::progress(429));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 42 %");
    t.fake().report(FakeEncoderProcess::progress(999));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 99 %");
    const qsizetype shown = t.window.statuses.size();
    t.fake().report(FakeEncoderProcess::progress(995));  // same text: not written again
    EXPECT_EQ(t.window.statuses.size(), shown);
    writeMp3();
    t.fake().report(FakeEncoderProcess::done(t.folder.src + "/un.wav", t.folder.chemin + "/un.mp3"));
    t.fake().report(FakeEncoderProcess::progress(1000));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 100 %");
    t.fake().finish({RunOutcome::Kind::Exited, 0});
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/un.mp3");
    EXPECT_EQ(t.window.busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(t.ends, 1);
    EXPECT_FALSE(t.session.isRunning());
}

TEST_F(Following, AllFilesCountsTheFilesTheEncoderIsDoneWith)
{
    startAllFiles(12);
    t.fake().report(FakeEncoderProcess::start("f02.wav"));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 0 fichier sur 12, 0 %");
    t.fake().report(FakeEncoderProcess::done("f02.wav", t.folder.chemin + "/f02.mp3"));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 1 fichier sur 12, 0 %");
    t.fake().report(FakeEncoderProcess::failed("f03.wav"));
    t.fake().report(FakeEncoderProcess::done("f04.wav", t.folder.chemin + "/f04.mp3"));
    t.fake().report(FakeEncoderProcess::progress(420));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 3 fichiers sur 12, 42 %");
}

// The encoder is handed the folder it runs in: the program's current folder
// at the start (the chosen file's, which "Ouvrir" makes current), also when
// it reads a copy in the output folder.
TEST_F(Following, TheEncoderRunsInTheFolderCurrentAtTheStart)
{
    startAllFiles(2);
    EXPECT_EQ(t.fake().workingFolders, QStringList{t.folder.src});
    t.fake().finish({RunOutcome::Kind::Exited, 1});

    const QString chosen = t.folder.src + "/Mes Sons/un deux.wav";
    StubFolder::write(chosen);
    QDir::setCurrent(t.folder.src + "/Mes Sons");
    t.encode(chosen);
    ASSERT_TRUE(waitUntil([this] { return t.fake().starts.size() == 2; }));
    EXPECT_EQ(t.fake().starts.last().arguments.value(4), t.folder.chemin + "/undeux.wav");
    EXPECT_EQ(t.fake().workingFolders.last(), t.folder.src + "/Mes Sons");
}

TEST_F(Following, TheTotalNeverFallsBelowTheInputsNamed)
{
    startAllFiles(2);
    for (const char *input : {"a.wav", "b.wav", "c.wav"})
        t.fake().report(FakeEncoderProcess::done(input, "x"));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 3 fichiers sur 3, 0 %");
}

TEST_F(Following, TheTotalIsWhatThePatternsTake)
{
    // .aiff and capitals count; a hidden file, a folder and other kinds do not.
    for (const char *name : {"b.AIF", "c.aiff", "d.WAV"})
        StubFolder::write(t.folder.src + "/" + name);
    for (const char *name : {".cache.wav", "e.mp3", "f.wave", "g.wav.txt"})
        StubFolder::write(t.folder.src + "/" + name);
    QDir().mkdir(t.folder.src + "/dossier.wav");
    ASSERT_TRUE(QFile::link(t.folder.src + "/un.wav", t.folder.src + "/lien.wav"));
    startAllFiles(1);
    t.fake().report(FakeEncoderProcess::progress(0));
    EXPECT_EQ(t.window.status(), "Encodage en cours : 0 fichier sur 5, 0 %");
}

struct AllFilesCase {
    const char *name;
    std::vector<const char *> failedInputs;  // besides the chosen file's own fate
    bool chosenFails;
    bool chosenWritten;
    int exitCode;
    const char *status;  // {noms} stands for the chosen MP3
};

void PrintTo(const AllFilesCase &c, std::ostream *os) { *os << c.name; }

class AllFilesOutcome : public Following, public ::testing::WithParamInterface<AllFilesCase> {};

TEST_P(AllFilesOutcome, TheChosenFileDecidesAndTheOthersAreNamed)
{
    const AllFilesCase &c = GetParam();
    startAllFiles(3);
    for (const char *input : c.failedInputs)
        t.fake().report(FakeEncoderProcess::failed(input));
    if (c.chosenFails)
        t.fake().report(FakeEncoderProcess::failed("un.wav"));
    if (c.chosenWritten) {
        writeMp3();
        t.fake().report(FakeEncoderProcess::done("un.wav", t.folder.chemin + "/un.mp3"));
    }
    t.fake().finish({RunOutcome::Kind::Exited, c.exitCode});
    QString status = QString::fromUtf8(c.status);
    status.replace("{noms}", t.folder.chemin + "/un.mp3").replace("{chemin}", t.folder.chemin);
    EXPECT_EQ(t.window.status(), status);
    EXPECT_EQ(t.window.listenEnabled, status.startsWith(Messages::EncodedIn));
    EXPECT_EQ(t.session.state().noms.isEmpty(), !status.startsWith(Messages::EncodedIn));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllFilesOutcome,
    ::testing::Values(
        AllFilesCase{"allEncoded", {}, false, true, 0, "Encodage achevé en: {noms}"},
        AllFilesCase{"othersFailed", {"a.wav", "b c.wav"}, false, true, 1,
                     "Encodage achevé en: {chemin} (1 fichier MP3 ; non encodés : a.wav : illisible ; b c.wav : illisible)"},
        AllFilesCase{"chosenFailed", {"a.wav"}, true, false, 1, "Encodage avorté (un.wav : illisible ; a.wav : illisible)"},
        AllFilesCase{"chosenNeverWritten", {}, false, false, 1, "Encodage avorté"},
        AllFilesCase{"badUsage", {}, false, false, 2, "Encodage avorté"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Following, AllFilesCrashIsAFailureWhateverWasWritten)
{
    startAllFiles(2);
    writeMp3();
    t.fake().report(FakeEncoderProcess::done("un.wav", t.folder.chemin + "/un.mp3"));
    t.fake().finish({RunOutcome::Kind::Signalled, 11});
    EXPECT_EQ(t.window.status(), "Encodage avorté (encodeur arrêté par le signal 11)");
}

// With "Tous les fichiers" an MP3 of the chosen file's name may come from
// another input ("un.aif" beside "un.wav"): the chosen file counts as
// encoded only on a "done" line naming it or, from an encoder that wrote no
// progress line at all, a clean exit. The other inputs named "done" are
// encoded, each with its MP3, and told.
struct ChosenDoneCase {
    const char *name;
    bool silent;                          // no progress line at all
    std::vector<const char *> done;       // inputs named "done"; {src} is the sound folder
    int exitCode;
    bool success;
    const char *status;                   // {chemin}
};

void PrintTo(const ChosenDoneCase &c, std::ostream *os) { *os << c.name; }

class ChosenDone : public Following, public ::testing::WithParamInterface<ChosenDoneCase> {};

TEST_P(ChosenDone, TheChosenFileMustBeKnownToBeEncoded)
{
    const ChosenDoneCase &c = GetParam();
    startAllFiles(2);
    writeMp3();  // by whichever input
    if (!c.silent)
        t.fake().report(FakeEncoderProcess::start("f02.wav"));
    for (const char *input : c.done) {
        const QString name = expand(input, t.folder);
        t.fake().report(FakeEncoderProcess::done(name, t.folder.chemin + "/" + JobPlan::mp3Name(QFileInfo(name).fileName())));
    }
    t.fake().finish({RunOutcome::Kind::Exited, c.exitCode});
    EXPECT_EQ(t.session.files().first().state, c.success ? SessionFile::State::Encoded : SessionFile::State::Failed);
    EXPECT_EQ(t.window.status(), expand(c.status, t.folder));
    EXPECT_EQ(t.window.listenEnabled, t.window.status().startsWith(Messages::EncodedIn));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChosenDone,
    ::testing::Values(ChosenDoneCase{"silentCleanExit", true, {}, 0, true, "Encodage achevé en: {chemin}/un.mp3"},
                      ChosenDoneCase{"silentFailedExit", true, {}, 1, false, "Encodage avorté"},
                      ChosenDoneCase{"otherInputsDoneCleanExit", false, {"f02.wav", "un.aif"}, 0, false,
                                     "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodé : un.wav : échec de "
                                     "l'encodeur)"},
                      ChosenDoneCase{"nothingDoneCleanExit", false, {}, 0, false, "Encodage avorté"},
                      ChosenDoneCase{"chosenDoneByName", false, {"f02.wav", "un.wav"}, 1, true,
                                     "Encodage achevé en: {chemin} (2 fichiers MP3)"},
                      ChosenDoneCase{"chosenDoneByPath", false, {"{src}/./un.wav"}, 0, true,
                                     "Encodage achevé en: {chemin}/un.mp3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Following, ChosenFileRecognisedThroughALinkedFolder)
{
    // Chosen through a link to its folder: the encoder, expanding its
    // patterns in its current folder, names it relative to the real one.
    const QString linked = t.folder.root + "/lien";
    ASSERT_TRUE(QFile::link(t.folder.src, linked));
    t.window.current.fileCount = FileCount::AllFiles;
    QDir::setCurrent(linked);
    t.encode(linked + "/un.wav");
    writeMp3();
    t.fake().report(FakeEncoderProcess::done("un.wav", t.folder.chemin + "/un.mp3"));
    t.fake().finish({RunOutcome::Kind::Exited, 0});
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/un.mp3");
}

TEST_F(Following, ChosenFileRecognisedUnderAnyNameTheEncoderGivesIt)
{
    startAllFiles(2);
    t.fake().report(FakeEncoderProcess::failed("./un.wav", "fichier tronqué"));
    writeMp3();  // an older run's result, say: the failure still decides
    t.fake().finish({RunOutcome::Kind::Exited, 1});
    EXPECT_EQ(t.window.status(), "Encodage avorté (fichier tronqué)");
}

TEST_F(Following, OneFileIgnoresFailuresOfOtherNamesButNotTheExit)
{
    t.encode(t.folder.src + "/un.wav");
    writeMp3();
    t.fake().finish({RunOutcome::Kind::Exited, 1});
    EXPECT_EQ(t.window.status(), Messages::EncodingFailed);
}

TEST_F(Following, StopEndsTheJobInterruptedAndKeepsWhatWasFinished)
{
    startAllFiles(3);
    writeMp3("f02.mp3");
    t.fake().report(FakeEncoderProcess::done("f02.wav", t.folder.chemin + "/f02.mp3"));
    t.session.stop();
    t.session.stop();
    EXPECT_EQ(t.fake().stops, 2);  // each request is passed on; the encoder process decides
    EXPECT_TRUE(t.session.isRunning());
    writeMp3();  // finished just before the signal
    t.fake().finish({RunOutcome::Kind::Signalled, 15});
    // What was made before the stop is told; the chosen file was stopped.
    EXPECT_EQ(t.window.status(), "Encodage interrompu (1 fichier MP3 dans " + t.folder.chemin + ")");
    EXPECT_TRUE(t.session.wasStopped());
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_TRUE(t.session.state().noms.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(t.folder.chemin + "/f02.mp3"));
    EXPECT_EQ(t.ends, 1);

    // The next job starts afresh.
    t.window.current.fileCount = FileCount::OneFile;
    t.encode(t.folder.src + "/un.wav");
    EXPECT_FALSE(t.session.wasStopped());
    writeMp3();
    t.fake().finish({RunOutcome::Kind::Exited, 0});
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/un.mp3");
}

TEST_F(Following, StopWithoutAJobDoesNothing)
{
    t.session.stop();
    EXPECT_EQ(t.fake().stops, 0);
    EXPECT_FALSE(t.session.wasStopped());
}

// ---- every failure, in the words of the status line --------------------------

// A job that ends without its MP3 says "Encodage avorté" first, and why when
// it knows. (A path refused before anything is done and a job the user
// stopped have their own texts: BadPaths, Stop.)
struct FailureCase {
    const char *name;
    std::function<QString(StubFolder &)> prepare;  // returns the chosen path
    JobError::Kind kind;
    const char *text;  // {res} and {chemin} stand for the fixture's folders
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, BeginWithEncodageAvorte)
{
    const FailureCase &c = GetParam();
    JobFixture t;
    const QString chosen = c.prepare(t.folder);
    t.encode(chosen);
    ASSERT_EQ(t.window.failures.size(), 1);
    EXPECT_EQ(t.window.failures.first().kind, c.kind);
    EXPECT_EQ(t.window.status(), expand(c.text, t.folder));
    EXPECT_TRUE(t.window.status().startsWith(Messages::EncodingFailed));
    EXPECT_TRUE(t.session.state().noms.isEmpty());
    EXPECT_FALSE(t.window.listenEnabled);
    EXPECT_EQ(t.ends, 1);
}

// A sound file without a blank in its path.
QString plainSound(StubFolder &f)
{
    StubFolder::write(f.src + "/chanson.wav");
    return f.src + "/chanson.wav";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"encoderMissing",
                    [](StubFolder &f) {
                        QFile::remove(f.res + "Bladenc/BladeEnc");
                        return plainSound(f);
                    },
                    JobError::Kind::EncoderMissing, "Encodage avorté (encodeur introuvable : {res}Bladenc/BladeEnc)"},
        FailureCase{"encoderNotStarted",
                    [](StubFolder &f) {
                        // Without any execute bit not even root may run it.
                        QFile::setPermissions(f.res + "Bladenc/BladeEnc", QFile::ReadOwner | QFile::WriteOwner);
                        return plainSound(f);
                    },
                    JobError::Kind::EncoderNotStarted,
                    "Encodage avorté (impossible de lancer {res}Bladenc/BladeEnc : permission refusée (erreur N° 13))"},
        FailureCase{"encodersReason",
                    [](StubFolder &f) {
                        setenv("STUB_FAIL", "chanson.wav", 1);
                        setenv("STUB_EXIT", "1", 1);
                        return plainSound(f);
                    },
                    JobError::Kind::EncoderReason, "Encodage avorté (fichier son illisible)"},
        FailureCase{"encoderSignalled",
                    [](StubFolder &f) {
                        setenv("STUB_SIGNAL", "9", 1);
                        return plainSound(f);
                    },
                    JobError::Kind::EncoderSignalled, "Encodage avorté (encodeur arrêté par le signal 9)"},
        FailureCase{"errorExitWithoutReason",
                    [](StubFolder &f) {
                        setenv("STUB_EXIT", "1", 1);
                        return plainSound(f);
                    },
                    JobError::Kind::EncodingFailed, "Encodage avorté"},
        FailureCase{"noMp3WithoutReason",
                    [](StubFolder &f) {
                        setenv("STUB_BYTES", "4", 1);
                        return plainSound(f);
                    },
                    JobError::Kind::EncodingFailed, "Encodage avorté"},
        FailureCase{"copyOccupied",
                    [](StubFolder &f) {
                        StubFolder::write(f.chemin + "/chanson.wav", "the user's own");
                        StubFolder::write(f.src + "/Mes Sons/chanson.wav");
                        return f.src + "/Mes Sons/chanson.wav";
                    },
                    JobError::Kind::CopyOccupied, "Encodage avorté (« chanson.wav » existe déjà dans {chemin})"},
        FailureCase{"copyFailed", [](StubFolder &f) { return f.src + "/Mes Sons/chanson.wav"; },
                    JobError::Kind::CopyFailed, "Encodage avorté (copie impossible dans {chemin})"},
        FailureCase{"wouldReplaceChosen",
                    [](StubFolder &f) {
                        StubFolder::write(f.chemin + "/chanson.mp3", QByteArray(300, 'm'));
                        return f.chemin + "/chanson.mp3";
                    },
                    JobError::Kind::WouldReplaceChosen, "Encodage avorté (le MP3 remplacerait le fichier choisi)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Stop, TheStubEncoderIsStoppedAndLeavesNoResult)
{
    JobFixture t;
    StubFolder::write(t.folder.src + "/chanson.wav");
    setenv("STUB_PROGRESS", "420", 1);
    setenv("STUB_SLEEP_MS", "60000", 1);
    QObject::connect(t.process.get(), &EncoderProcess::reported, [&](const EncoderEvent &) { t.session.stop(); });
    t.encode(t.folder.src + "/chanson.wav");
    EXPECT_TRUE(t.window.statuses.contains("Encodage en cours : 42 %"));
    EXPECT_EQ(t.window.status(), Messages::Interrupted);
    EXPECT_EQ(t.session.lastRun().kind, RunOutcome::Kind::Signalled);
    EXPECT_FALSE(QFileInfo::exists(t.folder.chemin + "/chanson.mp3"));
    EXPECT_TRUE(QFileInfo::exists(t.folder.src + "/chanson.wav"));
}

}  // namespace
