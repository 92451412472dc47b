/*
 * Starts real child processes through ProcessRunner and Launcher, with a stub encoder as the
 * child, and checks both what they report and what they leave behind. The STUB_ variables set
 * before a start steer the stub, which inherits them. Its effects are then read back from the
 * files it writes and from its log of runs. The parameterized tests run once for each way of
 * waiting, while the Launcher tests cover a start that returns before the child ends.
 */
#include "launcher.h"
#include "processrunner.h"
#include "stubfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <sys/wait.h>

namespace {

// Pipes, sockets and devices are listed only because of QDir::System. The number means something
// only when compared with an earlier count.
int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Children of this process that have ended but were never reaped.
int zombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(getpid());
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = StubFolder::read("/proc/" + pid + "/stat");
        // The command name stands in parentheses and may itself hold blanks or ")", so the last
        // one is sought: "12 (a) b) Z 7" leaves "Z 7", the state and then the parent's pid.
        const qsizetype close = stat.lastIndexOf(')');
        // /proc also has folders that are no process, and a process may vanish after the listing.
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toUtf8())
            ++zombies;
    }
    return zombies;
}

class Runner : public ::testing::TestWithParam<ProcessRunner::Waiting> {
protected:
    StubFolder folder;
    QString plugger() const { return folder.res + "Plugger/Plugger"; }
};

TEST_P(Runner, StartFailuresReturnAtOnce)
{
    const ProcessRunner runner(GetParam());
    // No program at all, an empty name, then a path where nothing exists: the first argument is
    // the program.
    for (const QStringList &arguments : {QStringList{}, QStringList{QString()}, QStringList{folder.root + "/absent"}}) {
        const RunOutcome outcome = runner.RunAndWait({QString(), arguments});
        EXPECT_EQ(outcome.kind, RunOutcome::Kind::NotStarted);
        EXPECT_EQ(outcome.code, ENOENT);
        EXPECT_FALSE(outcome.succeeded());
    }
}

TEST_P(Runner, WaitsForTheChildAndLeavesNothingBehind)
{
    const ProcessRunner runner(GetParam());
    const int descriptors = openDescriptors();
    setenv("STUB_SLEEP_MS", "400", 1);
    const QString output = folder.root + "/late.mp3";
    // Two jobs in a row.
    for (int round = 0; round < 2; ++round) {
        // Otherwise the first round's file would satisfy the second round's check.
        QFile::remove(output);
        const RunOutcome outcome = runner.RunAndWait({QString(), {plugger(), output}});
        EXPECT_TRUE(outcome.succeeded());
        // The stub writes only after its sleep: the file proves the wait.
        EXPECT_TRUE(QFileInfo::exists(output));
    }
    EXPECT_EQ(zombieChildren(), 0);
    // waitpid gives 0 while a child still runs and reaps one that has ended, so the zombies are
    // counted before it. Only ECHILD proves that no child is left, and clearing errno rules out a
    // stale value.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_P(Runner, ReportsExitStatusAndSignal)
{
    const ProcessRunner runner(GetParam());
    setenv("STUB_EXIT", "3", 1);
    RunOutcome outcome = runner.RunAndWait({QString(), {plugger(), folder.root + "/x.mp3"}});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Exited);
    EXPECT_EQ(outcome.code, 3);
    // The second child would inherit this too.
    unsetenv("STUB_EXIT");
    setenv("STUB_SIGNAL", "15", 1);
    outcome = runner.RunAndWait({QString(), {plugger(), folder.root + "/x.mp3"}});
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Signalled);
    EXPECT_EQ(outcome.code, 15);
}

TEST_P(Runner, ChildInheritsFolderAndEnvironmentAndReadsNothing)
{
    const ProcessRunner runner(GetParam());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.src);
    runner.RunAndWait({QString(), {plugger(), "out.mp3"}});
    // Restored before the ASSERT below, which returns at once when it fails.
    QDir::setCurrent(previous);
    const auto runs = folder.runs();  // logged through the inherited STUB_LOG
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains("cwd=" + folder.src));
    EXPECT_TRUE(runs[0].contains("stdin=/dev/null"));
    EXPECT_TRUE(QFileInfo::exists(folder.src + "/out.mp3"));
}

INSTANTIATE_TEST_SUITE_P(Both, Runner,
                         ::testing::Values(ProcessRunner::Waiting::Blocking,
                                           ProcessRunner::Waiting::KeepEventsFlowing),
                         [](const auto &info) {
                             return info.param == ProcessRunner::Waiting::Blocking ? "Blocking" : "EventsFlowing";
                         });

TEST(Runner, EventsKeepFlowingWhileTheChildRuns)
{
    StubFolder folder;
    setenv("STUB_SLEEP_MS", "500", 1);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // About 25 ticks fit in the stub's 500 ms; one is enough, so a slow machine passes too.
    timer.start(20);
    ProcessRunner(ProcessRunner::Waiting::KeepEventsFlowing)
        .RunAndWait({QString(), {folder.res + "Plugger/Plugger", folder.root + "/x.mp3"}});
    EXPECT_GT(ticks, 0);
    // The timer is still active: the count stays at 0 only if no event is processed during the
    // blocking wait.
    ticks = 0;
    ProcessRunner(ProcessRunner::Waiting::Blocking)
        .RunAndWait({QString(), {folder.res + "Plugger/Plugger", folder.root + "/x.mp3"}});
    EXPECT_EQ(ticks, 0);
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
    // A shell would split or expand this name; it must reach the stub as one argument.
    const QString argument = folder.root + "/a b; $(x).mp3";
    ASSERT_EQ(Launcher(folder.res + "Plugger/Plugger").start(argument, "/"), 0);
    // Not waited for: the stub is still asleep and has written nothing yet.
    EXPECT_FALSE(QFileInfo::exists(argument));
    QElapsedTimer clock;
    clock.start();
    // No zombie is also what a sleeping child shows, so the file must exist as well. The loop
    // gives up after 10 s and leaves the verdict to the checks below.
    while ((!QFileInfo::exists(argument) || zombieChildren() > 0) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(argument));
    EXPECT_EQ(zombieChildren(), 0);
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value(1), argument);
    EXPECT_TRUE(runs[0].contains("cwd=/"));
}

}  // namespace
