#include "launcher.h"
#include "qtencoderprocess.h"
#include "stubfolder.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

using progressline::Kind;

int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Children of this process that have ended but were never reaped.
// The children of this process, ended but never waited for (zombies) or all.
int children(bool zombiesOnly)
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = StubFolder::read("/proc/" + pid + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && (!zombiesOnly || fields[0] == "Z") && fields[1] == self.toUtf8())
            ++count;
    }
    return count;
}

int zombieChildren()
{
    return children(true);
}

// One encoder run, recorded: the events in order, then the outcome.
class Recorder {
public:
    explicit Recorder(std::chrono::milliseconds grace = std::chrono::seconds(5)) : process(grace)
    {
        QObject::connect(&process, &EncoderProcess::reported, [this](const EncoderEvent &e) {
            events << e;
            if (onEvent)
                onEvent(e);
        });
        QObject::connect(&process, &EncoderProcess::finished, [this](const RunOutcome &o) {
            outcome = o;
            ++finishedCount;
            eventsBeforeEnd = static_cast<int>(events.size());
        });
    }

    // Starts the line in `folder` (the current one when empty) and waits for its end.
    RunOutcome run(const QStringList &arguments, const QString &folder = QString())
    {
        finishedCount = 0;
        process.start({QString(), arguments}, folder);
        EXPECT_TRUE(process.isRunning());
        EXPECT_EQ(finishedCount, 0);  // never before start() has returned
        EXPECT_TRUE(waitUntil([this] { return finishedCount > 0; }));
        EXPECT_FALSE(process.isRunning());
        return outcome;
    }

    QtEncoderProcess process;
    QList<EncoderEvent> events;
    std::function<void(const EncoderEvent &)> onEvent;
    RunOutcome outcome;
    int finishedCount = 0;
    int eventsBeforeEnd = 0;
};

class EncoderProcessTest : public ::testing::Test {
protected:
    StubFolder folder;
    QString plugger() const { return folder.res + "Plugger/Plugger"; }
    QString bladeEnc() const { return folder.res + "Bladenc/BladeEnc"; }
};

TEST_F(EncoderProcessTest, StartFailuresEndWithTheSystemsErrorNumber)
{
    StubFolder::write(folder.root + "/not-executable", "not a program\n");
    const std::pair<QStringList, int> cases[] = {
        {QStringList{}, ENOENT},
        {QStringList{QString()}, ENOENT},
        {QStringList{folder.root + "/absent"}, ENOENT},
        {QStringList{folder.root + "/not-executable"}, EACCES},
        // One argument longer than the system takes (128 KiB), and more
        // arguments than it takes in all: told before any start.
        {QStringList{plugger(), QString(128 * 1024, 'a')}, E2BIG},
        {QStringList{plugger()} + QStringList(8 * 1024 * 1024 / 4096, QString(4095, 'a')), E2BIG},
    };
    // Under root every file is readable, but a missing x bit still refuses execution.
    for (const auto &[arguments, error] : cases) {
        Recorder r;
        const RunOutcome outcome = r.run(arguments);
        EXPECT_EQ(outcome.kind, RunOutcome::Kind::NotStarted) << arguments.value(0).toStdString();
        EXPECT_EQ(outcome.code, error) << arguments.value(0).toStdString();
        EXPECT_EQ(r.finishedCount, 1);
    }
}

TEST_F(EncoderProcessTest, WaitsForTheChildAndLeavesNothingBehind)
{
    Recorder r;
    const int descriptors = openDescriptors();
    setenv("STUB_SLEEP_MS", "400", 1);
    const QString output = folder.root + "/late.mp3";
    // Two runs in a row on one object.
    for (int round = 0; round < 2; ++round) {
        QFile::remove(output);
        EXPECT_TRUE(r.run({plugger(), "in.wav", output}).succeeded());
        // The stub writes only after its sleep: the file proves the wait.
        EXPECT_TRUE(QFileInfo::exists(output));
    }
    QCoreApplication::processEvents();  // deferred deletions
    EXPECT_EQ(zombieChildren(), 0);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(EncoderProcessTest, ReportsExitStatusAndSignal)
{
    Recorder r;
    setenv("STUB_EXIT", "3", 1);
    RunOutcome outcome = r.run({plugger(), "in.wav", folder.root + "/x.mp3"});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Exited);
    EXPECT_EQ(outcome.code, 3);
    unsetenv("STUB_EXIT");
    setenv("STUB_SIGNAL", "15", 1);
    outcome = r.run({plugger(), "in.wav", folder.root + "/x.mp3"});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Signalled);
    EXPECT_EQ(outcome.code, 15);
}

TEST_F(EncoderProcessTest, ChildGetsTheFolderTheEnvironmentNullInputAndOnlyTheChannel)
{
    Recorder r;
    // The folder it is given, not the program's current one.
    const QString current = QDir::currentPath();
    r.run({plugger(), "in.wav", "out.mp3"}, folder.src);
    EXPECT_EQ(QDir::currentPath(), current);
    const auto runs = folder.runs();  // logged through the inherited STUB_LOG
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains("cwd=" + folder.src));
    EXPECT_TRUE(runs[0].contains("stdin=/dev/null"));
    EXPECT_TRUE(QFileInfo::exists(folder.src + "/out.mp3"));
    // The standard descriptors, the log it writes, and the channel: nothing
    // else of this process leaks into the encoder.
    const QString channel = runs[0].filter(QRegularExpression("^progressfd=")).value(0).mid(11);
    ASSERT_FALSE(channel.isEmpty());
    EXPECT_GT(channel.toInt(), 2);
    QStringList descriptors = runs[0].filter(QRegularExpression("^fds=")).value(0).mid(4).split(',');
    descriptors.removeAll(channel);
    EXPECT_EQ(descriptors.size(), 4) << runs[0].join(' ').toStdString();  // 0, 1, 2 and the log
}

TEST_F(EncoderProcessTest, EventsArriveInOrderAndAllBeforeTheEnd)
{
    Recorder r;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.src);
    StubFolder::write(folder.src + "/un.wav");
    StubFolder::write(folder.src + "/deux.wav");
    setenv("STUB_FAIL", "deux.wav", 1);
    setenv("STUB_EXIT", "1", 1);
    r.run({bladeEnc(), "-128", "*.wav", "-outdir=" + folder.chemin});
    QDir::setCurrent(previous);
    const QList<EncoderEvent> expected = {
        {Kind::Start, "deux.wav", {}, 0},
        {Kind::Failed, "deux.wav", QString::fromUtf8("fichier son illisible"), 0},
        {Kind::Start, "un.wav", {}, 0},
        {Kind::Done, "un.wav", folder.chemin + "/un.mp3", 0},
        {Kind::Progress, {}, {}, 1000},
    };
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.eventsBeforeEnd, expected.size());
    EXPECT_EQ(r.outcome.code, 1);
}

TEST_F(EncoderProcessTest, HostileNamesAndBadLinesOnTheChannel)
{
    Recorder r;
    const QString hostile = QString::fromUtf8("a\tb\\n\nc é🎵 *?[ \"'.wav");
    const std::string name = QFile::encodeName(hostile).toStdString();
    std::string channel;
    channel += progressline::format(progressline::start(name));
    channel += "progress\t1001\n";                 // out of range
    channel += "progress\t-5\n";
    channel += "done\tonly-two-fields\n";
    channel += "nonsense\tx\n";
    channel += "start\tbad\\escape\n";
    channel += std::string(progressline::LineReader::kMaxLineBytes + 10, 'z') + "\n";  // too long: dropped whole
    channel += progressline::format(progressline::done(name, name + ".mp3"));
    channel += "progress\t420";                     // never ended by a line feed
    StubFolder::write(folder.root + "/channel", QByteArray::fromStdString(channel));
    setenv("STUB_CHANNEL_FILE", QFile::encodeName(folder.root + "/channel").constData(), 1);
    r.run({plugger(), "in.wav", folder.root + "/x.mp3"});
    // The unfinished last line swallows the stub's own "start" line that
    // follows it; its "done" and final progress come through.
    const QList<EncoderEvent> expected = {
        {Kind::Start, hostile, {}, 0},
        {Kind::Done, hostile, hostile + ".mp3", 0},
        {Kind::Done, "in.wav", folder.root + "/x.mp3", 0},
        {Kind::Progress, {}, {}, 1000},
    };
    EXPECT_EQ(r.events, expected);
}

TEST_F(EncoderProcessTest, EventsArriveWhileTheChildRuns)
{
    Recorder r;
    setenv("STUB_PROGRESS", "420", 1);
    setenv("STUB_SLEEP_MS", "60000", 1);
    bool stopAsked = false;
    // The first line comes long before the end: stop the child from there.
    r.onEvent = [&](const EncoderEvent &e) {
        if (e.kind == Kind::Progress && e.permille == 420 && !stopAsked) {
            stopAsked = true;
            r.process.stop();
        }
    };
    QElapsedTimer clock;
    clock.start();
    const RunOutcome outcome = r.run({plugger(), "in.wav", folder.root + "/x.mp3"});
    EXPECT_TRUE(stopAsked);
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Signalled);
    EXPECT_EQ(outcome.code, SIGTERM);
    EXPECT_LT(clock.elapsed(), 50000);
    EXPECT_FALSE(QFileInfo::exists(folder.root + "/x.mp3"));
}

TEST_F(EncoderProcessTest, StopKillsAChildThatIgnoresTermAfterTheGracePeriod)
{
    Recorder r(std::chrono::milliseconds(300));
    setenv("STUB_IGNORE_TERM", "1", 1);
    setenv("STUB_PROGRESS", "10", 1);
    setenv("STUB_SLEEP_MS", "60000", 1);
    r.onEvent = [&](const EncoderEvent &) { r.process.stop(); };
    const RunOutcome outcome = r.run({plugger(), "in.wav", folder.root + "/x.mp3"});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Signalled);
    EXPECT_EQ(outcome.code, SIGKILL);
}

TEST_F(EncoderProcessTest, ChildStartsWithDefaultSignalsWhateverThisProgramIgnores)
{
    // A front end started with SIGTERM ignored and blocked must still be
    // able to stop its encoder.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &old);

    Recorder r;
    setenv("STUB_PROGRESS", "10", 1);
    setenv("STUB_SLEEP_MS", "60000", 1);
    r.onEvent = [&](const EncoderEvent &) { r.process.stop(); };
    const RunOutcome outcome = r.run({plugger(), "in.wav", folder.root + "/x.mp3"});

    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Signalled);
    EXPECT_EQ(outcome.code, SIGTERM);
}

TEST_F(EncoderProcessTest, DestroyedWhileRunningStopsTheChild)
{
    setenv("STUB_SLEEP_MS", "60000", 1);
    {
        QtEncoderProcess process;
        process.start({QString(), {plugger(), "in.wav", folder.root + "/x.mp3"}}, QString());
        ASSERT_TRUE(waitUntil([&] { return folder.runs().size() == 1; }));
    }
    EXPECT_EQ(zombieChildren(), 0);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(LauncherTest, MissingProgramGivesItsErrorNumber)
{
    EXPECT_EQ(Launcher(QStringLiteral("no-such-program-anywhere")).start("x", "/"), ENOENT);
    EXPECT_EQ(Launcher(QString()).start("x", "/"), ENOENT);
}

TEST(LauncherTest, StartsWithoutWaitingAndLeavesNoZombie)
{
    StubFolder folder;
    setenv("STUB_SLEEP_MS", "1500", 1);
    const QString argument = folder.root + "/a b; $(x).mp3";
    ASSERT_EQ(Launcher(folder.res + "Plugger/Plugger").start(argument, "/"), 0);
    // Not waited for: the stub is still asleep and has written nothing yet.
    EXPECT_FALSE(QFileInfo::exists(argument));
    // The child is reaped from the event loop, which always turns in the program.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(argument) && zombieChildren() == 0; }));
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value(1), argument);
    EXPECT_TRUE(runs[0].contains("cwd=/"));
}

TEST(LauncherTest, TellsHowTheProgramEndedWhileItsContextLives)
{
    StubFolder folder;
    const QString output = folder.root + "/x.mp3";
    for (const auto &[exitCode, succeeded] : {std::pair{"0", true}, std::pair{"3", false}}) {
        setenv("STUB_EXIT", exitCode, 1);
        QObject context;
        std::optional<bool> ended;
        ASSERT_EQ(Launcher(folder.res + "Plugger/Plugger").start(output, "/", &context, [&](bool ok) { ended = ok; }),
                  0);
        EXPECT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended, succeeded) << exitCode;
    }

    // A context gone before the end: nothing is called, and the child is
    // still reaped.
    setenv("STUB_SLEEP_MS", "300", 1);
    bool called = false;
    {
        QObject context;
        ASSERT_EQ(Launcher(folder.res + "Plugger/Plugger").start(output, "/", &context, [&](bool) { called = true; }),
                  0);
    }
    EXPECT_TRUE(waitUntil([&] { return folder.runs().size() == 3 && children(false) == 0; }));
    EXPECT_FALSE(called);
}

}  // namespace
