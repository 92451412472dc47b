#include "encodingjob.h"
#include "fakewindow.h"
#include "messages.h"
#include "opencommand.h"
#include "qtencoderprocess.h"
#include "sounddialog.h"
#include "stubfolder.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

class ScriptedDialog : public SoundDialog {
public:
    QString answer;
    QStringList filters;
    QString chooseFile(const QString &filter) override
    {
        filters << filter;
        return answer;
    }
};

class OpenFixture : public ::testing::Test {
protected:
    OpenFixture() : job(window, process), open(window, dialog, job)
    {
        window.current = FakeWindow::startupSettings();
        job.state().res = folder.res;
        job.state().chemin = folder.chemin;
        previousFolder = QDir::currentPath();
    }
    ~OpenFixture() override { QDir::setCurrent(previousFolder); }

    // Clicks "Ouvrir" and waits for the job it started.
    void run()
    {
        open.run();
        EXPECT_TRUE(waitUntil([this] { return !job.isRunning(); }));
    }

    StubFolder folder;
    FakeWindow window;
    QtEncoderProcess process;
    EncodingJob job;
    ScriptedDialog dialog;
    OpenCommand open;
    QString previousFolder;
};

TEST_F(OpenFixture, ShortOrCancelledNamesEncodeNothing)
{
    for (const char *answer : {"", "/a.wav", "/\u00e9.wav"}) {
        job.state().noms = "/earlier/success.mp3";
        job.state().nom = "/earlier/file.wav";
        job.state().freq = "untouched";
        dialog.answer = answer;
        run();
        EXPECT_EQ(window.status(), Messages::NoFileOpened) << answer;
        EXPECT_TRUE(job.state().noms.isEmpty()) << answer;
        EXPECT_EQ(job.state().nom, "/earlier/file.wav") << answer;
        EXPECT_EQ(job.state().freq, "untouched") << answer;
        EXPECT_TRUE(window.busyChanges.isEmpty());
    }
    EXPECT_TRUE(folder.runs().isEmpty());
}

TEST_F(OpenFixture, SevenUnitsAreEnough)
{
    // Lengths count UTF-16 units: a note outside the Basic Multilingual
    // Plane counts two.
    int runs = 0;
    for (const char *answer : {"/ab.wav", "/\U0001F3B5.wav"}) {
        window.busyChanges.clear();
        dialog.answer = QString::fromUtf8(answer);
        run();
        EXPECT_EQ(job.state().nom, dialog.answer);
        EXPECT_EQ(job.state().freq, "-128 ");
        EXPECT_EQ(folder.runs().size(), ++runs);
        EXPECT_EQ(window.busyChanges, (QList<bool>{true, false}));
    }
}

TEST_F(OpenFixture, StatusIsEmptiedBeforeTheDialog)
{
    window.statuses << "old";
    dialog.answer = "";
    run();
    ASSERT_GE(window.statuses.size(), 3);
    EXPECT_EQ(window.statuses[1], QString());
}

TEST_F(OpenFixture, FilterFollowsTheEncoder)
{
    const std::pair<std::optional<EncoderKind>, QString> cases[] = {
        {EncoderKind::Plugger, "Fichiers Sons Wav (*.wav)"},
        {EncoderKind::BladeEnc, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
        {EncoderKind::L3EncEmulation, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
        {std::nullopt, "Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)"},
    };
    for (const auto &[encoder, filter] : cases) {
        window.current.encoder = encoder;
        run();
        EXPECT_EQ(dialog.filters.last(), filter);
    }
}

TEST_F(OpenFixture, ChosenFolderBecomesCurrentAndTheEncoderRunsThere)
{
    window.current.fileCount = FileCount::AllFiles;
    const QString other = folder.root + "/autre_dossier";
    StubFolder::write(other + "/chanson.wav");
    dialog.answer = other + "/chanson.wav";
    run();
    EXPECT_EQ(QDir::currentPath(), other);
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains("*.wav"));
    EXPECT_TRUE(runs[0].contains("cwd=" + other));
    EXPECT_EQ(window.status(), Messages::EncodedIn + folder.chemin + "/chanson.mp3");
}

}  // namespace
