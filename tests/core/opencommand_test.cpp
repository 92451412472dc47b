/*
 * Checks how a sound file chosen in the dialog, or opened directly, becomes a run of the encoder,
 * and how an argument is turned into a path. OpenFixture wires an OpenCommand to a fake window, a
 * dialog with prepared answers and a session over the real process layer, which runs the stub
 * encoder. A test sets dialog.answers, calls run(), then reads the window's statuses, the
 * session's state and the runs the stub recorded. Opening a file changes the current folder of the
 * whole process, which the fixture puts back.
 */
#include "encodingsession.h"
#include "fakewindow.h"
#include "messages.h"
#include "opencommand.h"
#include "qtencoderprocess.h"
#include "scripteddialog.h"
#include "stubfolder.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class OpenFixture : public ::testing::Test {
protected:
    // session and open are built from members declared above them, so the order of declaration
    // below matters.
    OpenFixture() : session(window, process), open(window, dialog, session)
    {
        window.current = FakeWindow::startupSettings();
        session.state().res = folder.res;
        session.state().chemin = folder.chemin;
        previousFolder = QDir::currentPath();
    }
    // This body runs before the members are destroyed, so the process has left the stub folder by
    // the time that member goes.
    ~OpenFixture() override { QDir::setCurrent(previousFolder); }

    // Clicks "Ouvrir" and waits for the job it started.
    void run()
    {
        open.run();
        // When nothing was started, the condition holds from the outset.
        EXPECT_TRUE(waitUntil([this] { return !session.isRunning(); }));
    }

    StubFolder folder;
    FakeWindow window;
    QtEncoderProcess process;
    EncodingSession session;
    ScriptedDialog dialog;
    OpenCommand open;
    QString previousFolder;
};

TEST_F(OpenFixture, ShortOrCancelledNamesEncodeNothing)
{
    // Each answer is under seven UTF-16 units. The last is six units but seven bytes in UTF-8, so
    // a length taken in bytes would let it through.
    for (const char *answer : {"", "/a.wav", "/\u00e9.wav"}) {
        // Left over from an earlier job: noms must be emptied, while nom and freq must stay as
        // they were.
        session.state().noms = "/earlier/success.mp3";
        session.state().nom = "/earlier/file.wav";
        session.state().freq = "untouched";
        dialog.answers = {answer};
        run();
        EXPECT_EQ(window.status(), Messages::NoFileOpened) << answer;
        EXPECT_TRUE(session.state().noms.isEmpty()) << answer;
        EXPECT_EQ(session.state().nom, "/earlier/file.wav") << answer;
        EXPECT_EQ(session.state().freq, "untouched") << answer;
        EXPECT_TRUE(window.busyChanges.isEmpty());
    }
    EXPECT_TRUE(folder.runs().isEmpty());
}

TEST_F(OpenFixture, SevenUnitsAreEnough)
{
    // Lengths count UTF-16 units: a note outside the Basic Multilingual
    // Plane counts two.
    int runs = 0;
    // Both come to seven units: 1 for the slash, 2 for the letters or the note, 4 for the
    // extension.
    for (const char *answer : {"/ab.wav", "/\U0001F3B5.wav"}) {
        window.busyChanges.clear();
        const QString chosen = QString::fromUtf8(answer);
        dialog.answers = {chosen};
        run();
        EXPECT_EQ(session.state().nom, chosen);
        EXPECT_EQ(session.state().freq, "-128 ");
        EXPECT_EQ(folder.runs().size(), ++runs);
        EXPECT_EQ(window.busyChanges, (QList<bool>{true, false}));
    }
}

TEST_F(OpenFixture, StatusIsEmptiedBeforeTheDialog)
{
    window.statuses << "old";
    dialog.answers = {""};
    run();
    // In order: the old text, the emptied status, then at least the message that no file was
    // opened.
    ASSERT_GE(window.statuses.size(), 3);
    EXPECT_EQ(window.statuses[1], QString());
}

TEST_F(OpenFixture, FiltersFollowTheEncoderWithTheFirstAsItAlwaysWas)
{
    const QString others = "Fichiers Sons (Flac,Ogg,Opus,Mp3) (*.flac *.ogg *.oga *.opus *.mp3)";
    // With no encoder chosen the first filter is the same as for BladeEnc; Plugger alone leaves
    // out Aif.
    const std::pair<std::optional<EncoderKind>, QString> cases[] = {
        {EncoderKind::Plugger, "Fichiers Sons Wav (*.wav)"},
        {EncoderKind::BladeEnc, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
        {EncoderKind::L3EncEmulation, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
        {std::nullopt, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
    };
    for (const auto &[encoder, filter] : cases) {
        window.current.encoder = encoder;
        run();
        EXPECT_EQ(dialog.shown.last(), QStringList({filter, others}));
    }
}

TEST(OpenCommandOffers, WhatTheFiltersTakeWhateverTheCase)
{
    // The two flags are the answers expected with Plugger and with another encoder; they differ
    // for aif and aiff alone. What counts is the part after the last dot, with a name before it,
    // so ".wav" and "chanson.wav.txt" are refused.
    const struct {
        const char *name;
        bool withPlugger, otherwise;
    } cases[] = {
        {"chanson.wav", true, true},      {"CHANSON.WAV", true, true},    {"chanson.aif", false, true},
        {"chanson.AIFF", false, true},    {"chanson.flac", true, true},   {"chanson.Ogg", true, true},
        {"chanson.oga", true, true},      {"chanson.opus", true, true},   {"chanson.mp3", true, true},
        {"chanson.txt", false, false},    {"chanson.wave", false, false}, {"chanson", false, false},
        {"wav", false, false},            {".wav", false, false},         {"chanson.wav.txt", false, false},
        {"chanson.mp3.part", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OpenCommand::offers(c.name, true), c.withPlugger) << c.name;
        EXPECT_EQ(OpenCommand::offers(c.name, false), c.otherwise) << c.name;
    }
}

TEST(OpenCommandArguments, RelativeAbsoluteAndFileUris)
{
    QTemporaryDir dir;
    const QString here = dir.path();
    QDir().mkpath(here + "/file:");  // a folder whose name looks like a URI scheme
    StubFolder::write(here + "/file:/x.wav");
    // An empty path means the argument is refused. Doubled slashes and a leading "./" are dropped,
    // percent codes in file URIs are decoded, and a file URI may name no host or localhost.
    const struct {
        QString argument;
        QString path;
    } cases[] = {
        {"chanson.wav", here + "/chanson.wav"},
        {"./sons/../chanson.wav", here + "/sons/../chanson.wav"},  // ".." is the system's to follow
        {"./sons//ma chanson.wav", here + "/sons/ma chanson.wav"},
        {"/tmp/a b/c.wav", "/tmp/a b/c.wav"},
        {"-x.wav", here + "/-x.wav"},
        {"été: 1.wav", here + "/été: 1.wav"},
        {"file:///tmp/Mes%20Sons/%C3%A9t%C3%A9.wav", "/tmp/Mes Sons/été.wav"},
        {"file://localhost/tmp/a.wav", "/tmp/a.wav"},
        {"FILE:///tmp/a.wav", "/tmp/a.wav"},
        {"file:/x.wav", here + "/file:/x.wav"},  // the file that exists wins
        {"file://serveur/partage/a.wav", ""},
        {"https://example.org/a.wav", ""},
        {"smb://serveur/a.wav", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenCommand::pathFromArgument(c.argument, here), c.path) << c.argument.toStdString();
}

TEST_F(OpenFixture, OpeningAFileIsTheDialogsPathWithoutTheDialog)
{
    // The same file through the dialog and through open(): the same runs.
    const QString chosen = folder.src + "/Mes Sons/ma chanson.wav";
    StubFolder::write(chosen);
    dialog.answers = {chosen};
    run();
    const QString byDialog = window.status();
    window.statuses.clear();
    // Moves away from the chosen file's folder, so that equal runs, working folder included, prove
    // that open() goes there itself.
    QDir::setCurrent(folder.root);

    open.open(chosen);
    EXPECT_TRUE(waitUntil([this] { return !session.isRunning(); }));
    EXPECT_EQ(dialog.shown.size(), 1);
    EXPECT_EQ(window.statuses.value(0), QString());
    EXPECT_EQ(window.status(), byDialog);
    EXPECT_EQ(window.status(), Messages::EncodedIn + folder.chemin + "/achanson.mp3");
    EXPECT_EQ(QDir::currentPath(), folder.src + "/Mes Sons");
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], runs[1]);

    // Nothing to open: as a cancelled dialog.
    open.open(QString());
    EXPECT_EQ(window.status(), Messages::NoFileOpened);
    EXPECT_EQ(folder.runs().size(), 2);
}

TEST_F(OpenFixture, ChosenFolderBecomesCurrentAndTheEncoderRunsThere)
{
    // The pattern is handed to the encoder unexpanded, so the encoder has to run in the chosen
    // file's folder for it to match there.
    window.current.fileCount = FileCount::AllFiles;
    const QString other = folder.root + "/autre_dossier";
    StubFolder::write(other + "/chanson.wav");
    dialog.answers = {other + "/chanson.wav"};
    run();
    EXPECT_EQ(QDir::currentPath(), other);
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains("*.wav"));
    EXPECT_TRUE(runs[0].contains("cwd=" + other));
    EXPECT_EQ(window.status(), Messages::EncodedIn + folder.chemin + "/chanson.mp3");
}

}  // namespace
