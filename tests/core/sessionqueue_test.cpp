// A session of several files: files given by name, each judged on its own;
// jobs waiting behind the running one, planned against every name the
// session holds; the "Ouvrir" dialog holding them; any number of files.

#include "jobfixture.h"
#include "messages.h"
#include "opencommand.h"
#include "scripteddialog.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace {

// ---- the encoder played by the test ------------------------------------------

class ManyFiles : public ::testing::Test {
protected:
    QString source(const QString &name) const { return t.folder.src + QLatin1Char('/') + name; }
    QString mp3(const QString &name) const { return t.folder.chemin + QLatin1Char('/') + name; }

    void start(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            StubFolder::write(source(name));
            paths << source(name);
        }
        session.addFiles(paths);
    }
    // The encoder makes `output` and says that `input` is done.
    void encoded(const QString &input, const QString &output)
    {
        StubFolder::write(mp3(output), QByteArray(100, 'x'));
        process.report(FakeEncoderProcess::done(source(input), mp3(output)));
    }

    JobFixture t{JobFixture::Encoder::Fake};
    FakeEncoderProcess &process = t.fake();
    FakeWindow &window = t.window;
    EncodingSession &session = t.session;
};

TEST_F(ManyFiles, OneRunAFileCountsTheWholeJobAndAStopEndsIt)
{
    // What a list of the session's files would follow.
    QStringList rows;
    QObject::connect(&session, &EncodingSession::fileAdded, [&](int i) { rows << "+" + QString::number(i); });
    QObject::connect(&session, &EncodingSession::fileChanged, [&](int i) {
        rows << QString::number(i) + ":" + QString::number(int(session.files().at(i).state));
    });
    window.current.encoder = EncoderKind::Plugger;
    start({"a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(process.starts.size(), 1);
    EXPECT_EQ(process.starts[0].arguments.mid(3), (QStringList{source("a.wav"), mp3("a.mp3")}));
    EXPECT_EQ(window.status(), "Encodage en cours : 0 fichier sur 3, 0 %");
    process.report(FakeEncoderProcess::progress(500));
    EXPECT_EQ(window.status(), "Encodage en cours : 0 fichier sur 3, 16 %");
    encoded("a.wav", "a.mp3");
    process.finish({RunOutcome::Kind::Exited, 0});

    ASSERT_EQ(process.starts.size(), 2);
    EXPECT_EQ(process.starts[1].arguments.mid(3), (QStringList{source("b.wav"), mp3("b.mp3")}));
    process.report(FakeEncoderProcess::progress(500));
    EXPECT_EQ(window.status(), "Encodage en cours : 1 fichier sur 3, 50 %");
    EXPECT_TRUE(session.isRunning());

    session.stop();
    EXPECT_EQ(process.stops, 1);
    process.finish({RunOutcome::Kind::Signalled, SIGTERM});
    EXPECT_EQ(window.status(), Messages::Interrupted);
    EXPECT_EQ(process.starts.size(), 2);
    EXPECT_TRUE(session.wasStopped());
    EXPECT_TRUE(session.state().noms.isEmpty());
    EXPECT_FALSE(window.listenEnabled);
    EXPECT_EQ(window.busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(t.ends, 1);
    // The file finished before the stop keeps its MP3; the others say why.
    ASSERT_EQ(session.files().size(), 3);
    EXPECT_EQ(session.files()[0].state, SessionFile::State::Encoded);
    for (int i : {1, 2}) {
        EXPECT_EQ(session.files()[i].state, SessionFile::State::Failed);
        EXPECT_EQ(session.files()[i].failure, JobError::of(JobError::Kind::Interrupted));
    }
    // Added, then each encoding (2), encoded (3) or failed (4) in turn.
    EXPECT_EQ(rows, (QStringList{"+0", "+1", "+2", "0:2", "0:3", "1:2", "1:4", "2:4"}));
}

// A stop keeps the failures that came before it: they are named after it.
TEST_F(ManyFiles, AStopNamesTheFailuresBeforeIt)
{
    window.current.encoder = EncoderKind::Plugger;
    start({"a.wav", "b.wav", "c.wav"});
    process.report(FakeEncoderProcess::failed(source("a.wav"), "fichier son illisible"));
    process.finish({RunOutcome::Kind::Exited, 1});
    ASSERT_EQ(process.starts.size(), 2);
    session.stop();
    process.finish({RunOutcome::Kind::Signalled, SIGTERM});
    EXPECT_EQ(window.status(), Messages::Interrupted + " (fichiers non encodés : a.wav : fichier son illisible)");
    EXPECT_TRUE(window.failures.isEmpty());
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
    process.report(FakeEncoderProcess::failed("c.wav", "fichier son illisible"));
    EXPECT_EQ(window.status(), "Encodage en cours : 3 fichiers sur 4, 0 %");
    encoded("d.wav", "d.mp3");
    process.finish({RunOutcome::Kind::Exited, 1});

    EXPECT_EQ(window.status(), Messages::EncodedIn + mp3("a.mp3")
                                   + " (fichiers non encodés : b.wav : échec de l'encodeur ; c.wav : fichier son illisible)"
                                     " (sources non effacées : a.wav : encodé, mais impossible d'effacer)");
    EXPECT_EQ(session.state().noms, mp3("a.mp3"));
    EXPECT_TRUE(window.listenEnabled);
}

TEST_F(ManyFiles, AMissingEncoderIsSaidOnce)
{
    start({"a.wav", "b.wav"});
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

// A file the session is encoding or has waiting is left out, however it is
// spelled; once finished, it may come again.
TEST_F(ManyFiles, AFileWaitsOnceHoweverItIsNamed)
{
    for (const char *name : {"a.wav", "b.wav", "en cours.wav"})
        StubFolder::write(source(name));
    ASSERT_TRUE(QFile::link(source("a.wav"), source("lien.wav")));
    ASSERT_EQ(::link(QFile::encodeName(source("b.wav")).constData(), QFile::encodeName(source("dur.wav")).constData()), 0);
    ASSERT_TRUE(QFile::link(t.folder.src, t.folder.root + "/dossier"));
    window.current.encoder = EncoderKind::Plugger;
    session.addFiles({source("en cours.wav")});
    ASSERT_TRUE(session.isRunning());

    // The running file through a linked folder, and repeats within one
    // hand-over.
    EXPECT_EQ(session.addFiles({source("a.wav"), t.folder.root + "/dossier/en cours.wav", t.folder.src + "/./a.wav"}), 1);
    // Already waiting: through a link, a hard link's other name, "..", a
    // doubled "/"; a missing file by its text.
    EXPECT_EQ(session.addFiles({source("lien.wav"), source("b.wav"), source("dur.wav"), t.folder.src + "/../sons//a.wav",
                                source("absent.wav"), t.folder.src + "//absent.wav"}),
              2);
    // The missing file is turned away at once: two wait.
    EXPECT_EQ(session.waitingFiles(), 2);
    EXPECT_EQ(session.files().size(), 4);
}

// ---- a session over the stub encoder -------------------------------------------

// The stub waits for this file before it writes anything.
QString holdStub(const StubFolder &folder)
{
    const QString go = folder.root + "/go";
    setenv("STUB_WAIT_FILE", QFile::encodeName(go).constData(), 1);
    return go;
}

// A file given while another runs is planned against it: the pairs where
// the later would replace the earlier's MP3 (and with "Effacer Wav-Aif",
// see its source deleted) are refused, the later file untouched; the
// others are encoded in turn.
struct PairCase {
    const char *name;
    const char *running;  // under {src}
    bool allFiles;        // the running file chosen in "Ouvrir" with "Tous les fichiers", else given by name
    const char *queued;   // under {src}
    const char *refusal;  // why the queued file is refused ({src}), or empty
};

void PrintTo(const PairCase &c, std::ostream *os) { *os << c.name; }

class Pairs : public ::testing::TestWithParam<std::tuple<PairCase, bool>> {};

TEST_P(Pairs, NoMp3OfTheSessionIsReplaced)
{
    const auto &[c, deleteSource] = GetParam();
    JobFixture t;
    const QString running = t.folder.src + "/" + QString::fromUtf8(c.running);
    const QString queued = t.folder.src + "/" + QString::fromUtf8(c.queued);
    StubFolder::write(running);
    StubFolder::write(queued);
    // Beside the file chosen with "Tous les fichiers", another the patterns take.
    StubFolder::write(t.folder.src + "/tous/b.wav");
    t.window.current.deleteSource = deleteSource;
    const QString go = holdStub(t.folder);
    if (c.allFiles) {
        t.window.current.fileCount = FileCount::AllFiles;
        QDir::setCurrent(QFileInfo(running).path());
        t.session.state().nom = running;
        BuildAllSwitches(t.window.settings(), t.session.state());
        t.session.ConvertToMp3();
    } else {
        t.session.addFiles({running});
    }
    ASSERT_TRUE(waitUntil([&] { return t.folder.runs().size() == 1; }));

    EXPECT_EQ(t.session.addFiles({queued}), 1);
    const SessionFile &later = t.session.files().at(1);
    QString refusal = QString::fromUtf8(c.refusal);
    refusal.replace("{src}", t.folder.src);
    if (refusal.isEmpty()) {
        EXPECT_EQ(later.state, SessionFile::State::Waiting);
        EXPECT_EQ(t.session.waitingFiles(), 1);
    } else {
        ASSERT_TRUE(later.failure);
        EXPECT_EQ(Messages::notEncoded(QFileInfo(queued).fileName(), *later.failure), refusal);
        EXPECT_EQ(t.session.waitingFiles(), 0);
    }

    StubFolder::write(go);
    t.waitOverStub();
    const QList<QStringList> runs = t.folder.runs();
    ASSERT_EQ(runs.size(), refusal.isEmpty() ? 2 : 1);
    const QString first = t.session.files().at(0).mp3;
    EXPECT_EQ(StubFolder::read(first), QByteArray(100, 'x'));
    // "Effacer Wav-Aif" deleted the running file's source once its MP3 was
    // in place (its copy, for a path with a blank).
    EXPECT_EQ(QFileInfo::exists(running), !deleteSource || running.contains(' '));
    EXPECT_EQ(t.window.status(), Messages::encodedIn(first, refusal.isEmpty() ? QStringList()
                                                                               : QStringList{Messages::FilesNotEncoded + refusal}));
    // A file refused never reached an encoder (one run) and stays.
    EXPECT_EQ(QFileInfo::exists(queued), !refusal.isEmpty() || !deleteSource);
}

const PairCase kPairs[] = {
    {"sameNameTwoFolders", "un/x.wav", false, "deux/x.wav", "x.wav : même MP3 que {src}/un/x.wav"},
    {"shortCopiesAlike", "Disque 1 - piste 01.wav", false, "Disque 2 - piste 01.wav",
     "Disque 2 - piste 01.wav : même MP3 que Disque 1 - piste 01.wav"},
    {"oneCopyName", "a b/chanson.wav", false, "c d/chanson.wav", "chanson.wav : même MP3 que {src}/a b/chanson.wav"},
    {"copyAndPlainFile", "a b/chanson.wav", false, "deux/chanson.aif", "chanson.aif : même MP3 que chanson.wav"},
    {"caseApart", "un/Chanson.wav", false, "deux/chanson.WAV", "chanson.WAV : même MP3 que Chanson.wav"},
    {"whatThePatternsTake", "tous/a.wav", true, "deux/b.wav", "b.wav : même MP3 que {src}/tous/b.wav"},
    {"otherNames", "un/x.wav", false, "deux/y.wav", ""},
    {"otherNamesBesideThePatterns", "tous/a.wav", true, "deux/c.wav", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, Pairs, ::testing::Combine(::testing::ValuesIn(kPairs), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_delete" : "");
                         });

// A file given by name is encoded alone, whatever "Mono-Multiencodage"
// shows, and the option stays as it is.
TEST(ByName, AFileIsEncodedAloneWithAllFilesSelected)
{
    JobFixture t;
    t.window.current.fileCount = FileCount::AllFiles;
    for (const char *name : {"a.wav", "b.wav", "c.aif"})
        StubFolder::write(t.folder.src + "/" + name);
    t.add({t.folder.src + "/a.wav"});
    const QList<QStringList> runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains(t.folder.src + "/a.wav"));
    EXPECT_FALSE(runs[0].contains("*.wav"));
    EXPECT_EQ(QDir(t.folder.chemin).entryList({"*.mp3"}), QStringList{"a.mp3"});
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/a.mp3");
    EXPECT_EQ(t.window.oneFileSelections, 0);
    EXPECT_EQ(t.window.current.fileCount, FileCount::AllFiles);
}

// Every outcome of the session is told once its last job has ended:
// whichever of two jobs fails, the other's success does not hide it.
struct OutcomesCase {
    const char *name;
    const char *failing;  // the stub fails these inputs
    const char *status;   // {chemin}
    std::vector<SessionFile::State> states;
};

void PrintTo(const OutcomesCase &c, std::ostream *os) { *os << c.name; }

class SessionOutcomes : public ::testing::TestWithParam<OutcomesCase> {};

TEST_P(SessionOutcomes, TheLastMessageNamesEveryFailure)
{
    const OutcomesCase &c = GetParam();
    JobFixture t;
    StubFolder::write(t.folder.src + "/a.wav");
    StubFolder::write(t.folder.src + "/b.wav");
    setenv("STUB_FAIL", c.failing, 1);
    const QString go = holdStub(t.folder);
    t.session.addFiles({t.folder.src + "/a.wav"});
    ASSERT_TRUE(waitUntil([&] { return t.folder.runs().size() == 1; }));
    t.session.addFiles({t.folder.src + "/b.wav"});
    StubFolder::write(go);
    t.waitOverStub();

    EXPECT_EQ(t.folder.runs().size(), 2);
    EXPECT_EQ(t.ends, 1);
    EXPECT_EQ(t.window.busyChanges, (QList<bool>{true, false}));
    QString status = QString::fromUtf8(c.status);
    status.replace("{chemin}", t.folder.chemin);
    EXPECT_EQ(t.window.status(), status);
    // Until then, the first job's outcome was not written over the progress.
    EXPECT_EQ(t.window.statuses.filter(QRegularExpression("^Encodage (achevé|avorté)")).size(), 1);
    std::vector<SessionFile::State> states;
    for (const SessionFile &file : t.session.files())
        states.push_back(file.state);
    EXPECT_EQ(states, c.states);
}

using S = SessionFile::State;
INSTANTIATE_TEST_SUITE_P(
    Table, SessionOutcomes,
    ::testing::Values(
        OutcomesCase{"failureThenSuccess", "a.wav",
                     "Encodage achevé en: {chemin}/b.mp3 (fichiers non encodés : a.wav : fichier son illisible)",
                     {S::Failed, S::Encoded}},
        OutcomesCase{"successThenFailure", "b.wav",
                     "Encodage achevé en: {chemin}/a.mp3 (fichiers non encodés : b.wav : fichier son illisible)",
                     {S::Encoded, S::Failed}},
        OutcomesCase{"bothFail", "a.wav/b.wav",
                     "Encodage avorté (a.wav : fichier son illisible ; b.wav : fichier son illisible)",
                     {S::Failed, S::Failed}},
        OutcomesCase{"bothEncoded", "", "Encodage achevé en: {chemin}/a.mp3", {S::Encoded, S::Encoded}}),
    [](const auto &info) { return std::string(info.param.name); });

// While the "Ouvrir" dialog is open, a file handed over waits: nothing
// runs under the dialog. Once it is answered, the files go in the order
// they came.
TEST(Dialog, HandedOverFilesWaitForItsAnswer)
{
    JobFixture t;
    ScriptedDialog dialog;
    OpenCommand open(t.window, dialog, t.session);
    const QString chosen = t.folder.src + "/choisi.wav";
    const QString handed = t.folder.src + "/confie.wav";
    StubFolder::write(chosen);
    StubFolder::write(handed);
    dialog.answers = {chosen};
    dialog.whileOpen = [&] {
        EXPECT_EQ(t.session.addFiles({handed}), 1);
        EXPECT_FALSE(t.session.isRunning());
        EXPECT_EQ(t.session.waitingFiles(), 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(t.folder.runs().isEmpty());
        EXPECT_TRUE(t.window.busyChanges.isEmpty());
    };
    open.run();
    t.waitOverStub();

    const QList<QStringList> runs = t.folder.runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].contains(handed));
    EXPECT_TRUE(runs[1].contains(chosen));
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/confie.mp3");
    EXPECT_EQ(t.ends, 1);
}

// Any number of files: BladeEnc is started as often as the system's limit
// on a start's arguments needs, never past it. The stack's limit is made
// small, so that the limit is the system's smallest (128 KiB) and a few
// thousand files pass it.
TEST(Limits, ThousandsOfFilesRunUnderTheArgumentLimit)
{
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_STACK, &small), 0);

    JobFixture t;
    QStringList all;
    constexpr int kLaunches = 3;
    constexpr int kEach = 2000;
    const QString go = holdStub(t.folder);
    for (int launch = 0; launch < kLaunches; ++launch) {
        QStringList files;
        for (int i = 0; i < kEach; ++i) {
            files << t.folder.src + QStringLiteral("/lot/piste-%1-%2-un-nom-assez-long-pour-compter.wav")
                                        .arg(launch)
                                        .arg(i, 4, 10, QLatin1Char('0'));
            StubFolder::write(files.last(), "RIFF");
        }
        EXPECT_EQ(t.session.addFiles(files), kEach);
        all << files;
    }
    StubFolder::write(go);
    t.waitOverStub();
    ASSERT_EQ(::setrlimit(RLIMIT_STACK, &before), 0);

    // What the system takes: a quarter of the stack's limit, 128 KiB at
    // least, for the arguments and the environment, each with its NUL and
    // its pointer.
    qsizetype environment = 0;
    for (char **entry = environ; *entry; ++entry)
        environment += static_cast<qsizetype>(std::strlen(*entry) + 1 + sizeof(char *));
    const qsizetype limit = std::max<qsizetype>(128 * 1024, qsizetype(small.rlim_cur / 4));
    const QList<QStringList> runs = t.folder.runs();
    EXPECT_GE(runs.size(), 2 * kLaunches);
    std::multiset<QString> inputs;
    for (const QStringList &run : runs) {
        qsizetype size = environment;
        for (const QString &argument : run) {
            if (argument.startsWith("cwd="))
                break;
            size += FileNames::encode(argument).size() + 1 + static_cast<qsizetype>(sizeof(char *));
            if (argument.endsWith(".wav"))
                inputs.insert(argument);
        }
        EXPECT_LE(size, limit);
    }
    // Every file in one run, and its MP3 made.
    EXPECT_EQ(inputs, std::multiset<QString>(all.cbegin(), all.cend()));
    EXPECT_EQ(QDir(t.folder.chemin).entryList({"*.mp3"}).size(), kLaunches * kEach);
    EXPECT_EQ(t.window.status(), Messages::EncodedIn + t.folder.chemin + "/piste-0-0000-un-nom-assez-long-pour-compter.mp3");
}

}  // namespace
