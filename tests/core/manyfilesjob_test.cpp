// A job of several files followed step by step, the encoder played by the
// test: the files counted and the whole job's percentage, a stop between
// runs, and how each file's outcome is judged.

#include "jobfixture.h"
#include "messages.h"

#include <csignal>

namespace {

// Drives a job of several files by hand. The fake encoder does nothing by itself: start() launches
// the job, then each test sends the reports and ends the runs.
class ManyFiles : public ::testing::Test {
protected:
    QString source(const QString &name) const { return t.folder.src + QLatin1Char('/') + name; }
    QString mp3(const QString &name) const { return t.folder.chemin + QLatin1Char('/') + name; }

    // The switches are built here from the window's settings, so a test changes window.current
    // before it calls start().
    void start(const QStringList &names)
    {
        QList<ManyFilesPlan::Chosen> chosen;
        for (const QString &name : names) {
            StubFolder::write(source(name));
            chosen.append({source(name), std::nullopt});
        }
        BuildAllSwitches(t.window.settings(), t.job.state());
        t.job.convertMany(chosen);
    }
    // The encoder makes `output` and says that `input` is done.
    void encoded(const QString &input, const QString &output)
    {
        // The MP3 is put on disk before the report, because a file reported done without one is
        // counted as failed, as b.wav shows below.
        StubFolder::write(mp3(output), QByteArray(100, 'x'));
        process.report(FakeEncoderProcess::done(source(input), mp3(output)));
    }

    // Members are initialised in the order they are declared, so t has to stay above the
    // references bound to its parts.
    JobFixture t{JobFixture::Encoder::Fake};
    FakeEncoderProcess &process = t.fake();
    FakeWindow &window = t.window;
    EncodingJob &job = t.job;
};

TEST_F(ManyFiles, OneRunAFileCountsTheWholeJobAndAStopEndsIt)
{
    // With this encoder each file gets a run of its own; the other tests keep the startup setting,
    // where one run takes the whole list.
    window.current.encoder = EncoderKind::Plugger;
    start({"a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(process.starts.size(), 1);
    EXPECT_EQ(process.starts[0].arguments.mid(3), (QStringList{source("a.wav"), mp3("a.mp3")}));
    EXPECT_EQ(window.status(), "Encodage en cours : 0 fichier sur 3, 0 %");
    process.report(FakeEncoderProcess::progress(500));
    // 500 is half a file: (0 + 0.5) / 3 is 16.6 %, cut to 16. With a.wav done, the same report
    // below gives (1 + 0.5) / 3, so 50 %.
    EXPECT_EQ(window.status(), "Encodage en cours : 0 fichier sur 3, 16 %");
    encoded("a.wav", "a.mp3");
    process.finish({RunOutcome::Kind::Exited, 0});

    ASSERT_EQ(process.starts.size(), 2);
    EXPECT_EQ(process.starts[1].arguments.mid(3), (QStringList{source("b.wav"), mp3("b.mp3")}));
    process.report(FakeEncoderProcess::progress(500));
    EXPECT_EQ(window.status(), "Encodage en cours : 1 fichier sur 3, 50 %");
    EXPECT_TRUE(job.isRunning());

    job.stop();
    EXPECT_EQ(process.stops, 1);
    process.finish({RunOutcome::Kind::Signalled, SIGTERM});
    EXPECT_EQ(window.status(), Messages::Interrupted);
    // No run is started for c.wav, and although a.mp3 was made, the stopped job offers nothing to
    // listen to.
    EXPECT_EQ(process.starts.size(), 2);
    EXPECT_TRUE(job.wasStopped());
    EXPECT_TRUE(job.state().noms.isEmpty());
    EXPECT_FALSE(window.listenEnabled);
    EXPECT_EQ(window.busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(t.ends, 1);
}

TEST_F(ManyFiles, EachFileOfTheOneRunIsJudgedOnItsOwn)
{
    window.current.deleteSource = true;
    start({"a.wav", "b.wav", "c.wav", "d.wav"});
    ASSERT_EQ(process.starts.size(), 1);
    EXPECT_TRUE(process.starts[0].arguments.contains("-delete"));
    // a: encoded, its source kept; b: "done" but no MP3; c: failed; d: encoded.
    StubFolder::write(mp3("a.mp3"), QByteArray(100, 'x'));
    process.report(FakeEncoderProcess::failed(source("a.wav"), "encodé, mais impossible d'effacer"));
    process.report(FakeEncoderProcess::done(source("b.wav"), mp3("b.mp3")));
    // This report gives the bare name, not the full path, and still has to be matched to its
    // source.
    process.report(FakeEncoderProcess::failed("c.wav", "fichier son illisible"));
    // Failed files count as dealt with. No progress report was sent, so the percentage stays at 0
    // beside 3 files of 4.
    EXPECT_EQ(window.status(), "Encodage en cours : 3 fichiers sur 4, 0 %");
    encoded("d.wav", "d.mp3");
    // Exit code 1 does not fail the job, since a.mp3 and d.mp3 are there.
    process.finish({RunOutcome::Kind::Exited, 1});

    EXPECT_EQ(window.status(), Messages::EncodedIn + mp3("a.mp3")
                                   + " (fichiers non encodés : b.wav : échec de l'encodeur ; c.wav : fichier son illisible)"
                                     " (sources non effacées : a.wav : encodé, mais impossible d'effacer)");
    EXPECT_EQ(job.state().noms, mp3("a.mp3"));
    EXPECT_TRUE(window.listenEnabled);
}

TEST_F(ManyFiles, AMissingEncoderIsSaidOnce)
{
    start({"a.wav", "b.wav"});
    // Nothing ran, so one cause replaces the list of files not encoded.
    process.finish({RunOutcome::Kind::NotStarted, ENOENT});
    EXPECT_EQ(window.status(), Messages::failedBecause("encodeur introuvable : " + t.folder.res + "Bladenc/BladeEnc"));
    EXPECT_FALSE(window.listenEnabled);
}

// A crash ends the run: the MP3 files already in place count, the others not.
TEST_F(ManyFiles, ACrashKeepsWhatWasFinished)
{
    start({"a.wav", "b.wav"});
    encoded("a.wav", "a.mp3");
    process.finish({RunOutcome::Kind::Signalled, 11});
    EXPECT_EQ(window.status(), Messages::EncodedIn + mp3("a.mp3")
                                   + " (fichiers non encodés : b.wav : encodeur arrêté par le signal 11)");
}

}  // namespace
