// Start-up as some launchers leave a program: SIGCHLD ignored (the system
// then reaps children before anyone can ask how they ended) and signals
// blocked. The test runs itself again in that state, then starts the way
// the program's main() does and runs jobs through the window.

#include "form1.h"
#include "inheritedsignals.h"
#include "messages.h"
#include "optiontable.h"
#include "stubwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const char *const Marker = "ENCODEUR_TEST_STARTED_AS_LAUNCHED";

// What the process found when it started, before anything was reset.
struct Inherited {
    bool childSignalIgnored = false;
    bool childSignalBlocked = false;
    bool termBlocked = false;
};

Inherited inherited;

}  // namespace

class TestInheritedSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startedAsALauncherLeftIt();
    void jobsReportHowTheEncoderEnded_data();
    void jobsReportHowTheEncoderEnded();
    void escapeStillStopsTheEncoder();
    void cleanup();

private:
    void start(const QString &chosen);
    QString text() const { return window_->text(); }

    std::unique_ptr<StubWindow> window_;
};

void TestInheritedSignals::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestInheritedSignals::cleanup()
{
    window_.reset();
}

void TestInheritedSignals::start(const QString &chosen)
{
    window_ = std::make_unique<StubWindow>();
    StubFolder::write(window_->folder.src + chosen);
    window_->open({window_->folder.src + chosen});
}

void TestInheritedSignals::startedAsALauncherLeftIt()
{
    QVERIFY(inherited.childSignalIgnored);
    QVERIFY(inherited.childSignalBlocked);
    QVERIFY(inherited.termBlocked);
}

void TestInheritedSignals::jobsReportHowTheEncoderEnded_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<bool>("success");
    QTest::newRow("clean exit") << QByteArray("0") << true;
    // The MP3 is written, but the encoder says it failed: only a status
    // really read tells the two apart.
    QTest::newRow("failed exit") << QByteArray("1") << false;
}

void TestInheritedSignals::jobsReportHowTheEncoderEnded()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(bool, success);
    start(QStringLiteral("/chanson.wav"));
    setenv("STUB_EXIT", exitCode.constData(), 1);
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    const QString noms = window_->folder.chemin + QStringLiteral("/chanson.mp3");
    QVERIFY(QFileInfo(noms).size() >= 5);
    QCOMPARE(text(), success ? Messages::EncodedIn + noms : Messages::EncodingFailed);
}

void TestInheritedSignals::escapeStillStopsTheEncoder()
{
    start(QStringLiteral("/chanson.wav"));
    setenv("STUB_PROGRESS", "250", 1);
    setenv("STUB_SLEEP_MS", "600000", 1);
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 25 %")), 60000);
    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    QCOMPARE(text(), Messages::Interrupted);
}

int main(int argc, char **argv)
{
    if (!std::getenv(Marker)) {
        // Leave this process as such a launcher would, and start again.
        signal(SIGCHLD, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGUSR1})
            sigaddset(&blocked, s);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        setenv(Marker, "1", 1);
        execv("/proc/self/exe", argv);
        return 127;
    }
    struct sigaction child {};
    sigaction(SIGCHLD, nullptr, &child);
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    inherited = {child.sa_handler == SIG_IGN, sigismember(&mask, SIGCHLD) == 1, sigismember(&mask, SIGTERM) == 1};

    // As the program's main() starts.
    resetInheritedSignals();
    QApplication app(argc, argv);
    TestInheritedSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inheritedsignals.moc"
