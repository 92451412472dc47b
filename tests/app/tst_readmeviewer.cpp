// "Lisez-moi" always shows the read-me: through the desktop's opener
// ("xdg-open", here a stand-in on a PATH of the test's own), else in the
// program's own read-only window. "Ecouter " says in Text1 when no player
// could open the MP3.

#include "filenames.h"
#include "form1.h"
#include "messages.h"
#include "optiontable.h"
#include "readmeviewer.h"
#include "stubwindow.h"
#include "uniquefd.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The read-me of the test's application folder: accents, and more lines
// than the window shows at once.
QByteArray readmeText()
{
    // init() writes these bytes and the tests compare the viewer's text with them, so both sides
    // change together.
    QByteArray text = "ENCODEUR MP3 - LISEZ-MOI\n\nÀ lire : « Ecouter », l'été.\n";
    for (int i = 1; i <= 120; ++i)
        text += "ligne " + QByteArray::number(i) + "\n";
    return text;
}

// The children of this process, running or not yet reaped.
int childProcesses()
{
    int count = 0;
    const QByteArray self = QByteArray::number(getpid());
    // Directories that are no process are not filtered out by name; without a ")" in what is read
    // they give no fields and are not counted.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = StubFolder::read(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // The program's name stands in brackets and may itself hold spaces or brackets, so only
        // the last ")" ends it. From "42 (a) b) S 7 ..." the rest is "S 7 ...": fields[0] is the
        // state, fields[1] the parent's number, 7.
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            ++count;
    }
    return count;
}

// How the desktop's opener stands.
enum class Opener { Missing, Opens, FindsNoProgram };

}  // namespace

// Each test, and each data row, gets its own window from init(). setOpener() then decides what
// "xdg-open" does, openWindow() shows the window, and the clicks follow. PATH and the RECORDER_
// variables belong to the whole process, so init() and cleanup() put them back between tests.
class TestReadmeViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void readmeAlwaysShows_data();
    void readmeAlwaysShows();
    void ownWindowIsReadOnlyScrollsAndCloses();
    void unreadableReadmeGivesItsErrorNumber();
    void aPipeNeverHoldsTheWindow();
    void aHugeReadmeShowsItsBeginningAndSaysWhatIsLeftOut();
    void listenWithoutAPlayer_data();
    void listenWithoutAPlayer();
    void lateNewsGivesWayToANewerJob();
    void listenOpensANameThatIsNotUtf8();

private:
    // Once per test at most with an opener present: QFile::link() does not replace an existing
    // link, so a second call would fail.
    void setOpener(Opener opener);
    // The answers are the files "Ouvrir" gets, one for each press; a test with two jobs gives two.
    void openWindow(QStringList answers = {});
    // Encodes a file through "Ouvrir" and waits for the end.
    void encode(const QString &name);
    QString text() const { return window_->text(); }

    std::unique_ptr<StubWindow> window_;
    // PATH as it was before the first test, for cleanup() to restore.
    QByteArray path_;
    QString record_;
};

void TestReadmeViewer::initTestCase()
{
    // A fixed style keeps the controls' layout from depending on the desktop the tests run on.
    QApplication::setStyle(QStringLiteral("Fusion"));
    path_ = qgetenv("PATH");
}

void TestReadmeViewer::cleanupTestCase()
{
    qputenv("PATH", path_);
}

void TestReadmeViewer::init()
{
    window_ = std::make_unique<StubWindow>();
    StubFolder::write(window_->folder.res + QStringLiteral("lisez.moi"), readmeText());
    record_ = window_->folder.root + QStringLiteral("/record");
    qputenv("RECORD_TO", QFile::encodeName(record_));
    // Left set, these would reach the next test: its opener would exit with an old status or wait
    // for a file of an earlier test.
    qunsetenv("RECORDER_EXIT");
    qunsetenv("RECORDER_WAIT_FOR");
}

void TestReadmeViewer::cleanup()
{
    window_.reset();
    qputenv("PATH", path_);
}

void TestReadmeViewer::setOpener(Opener opener)
{
    const QString bin = window_->folder.root + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    // With Missing the folder is still made but stays empty, so starting "xdg-open" fails.
    if (opener != Opener::Missing) {
        QVERIFY(QFile::link(QStringLiteral(ARGRECORDER_PATH), bin + QStringLiteral("/xdg-open")));
        // xdg-open's status when no program takes the file's type.
        qputenv("RECORDER_EXIT", opener == Opener::Opens ? "0" : "3");
    }
    qputenv("PATH", QFile::encodeName(bin));
}

void TestReadmeViewer::openWindow(QStringList answers)
{
    window_->open(std::move(answers));
}

// The name is that of the MP3 expected, not of the source chosen.
void TestReadmeViewer::encode(const QString &name)
{
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    // Being idle again does not tell how the job ended; the message with the MP3's path does.
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin + QLatin1Char('/') + name);
}

void TestReadmeViewer::readmeAlwaysShows_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<bool>("ownWindow");
    QTest::newRow("the desktop shows it") << Opener::Opens << false;
    // Two different failures lead to the same window: here the opener starts and exits with 3, in
    // the next row it cannot be started at all.
    QTest::newRow("no viewer configured") << Opener::FindsNoProgram << true;
    QTest::newRow("no xdg-open") << Opener::Missing << true;
}

void TestReadmeViewer::readmeAlwaysShows()
{
    QFETCH(Opener, opener);
    QFETCH(bool, ownWindow);
    setOpener(opener);
    openWindow();
    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    // Shows that the desktop's opener was tried first, also in the row where the program's own
    // window follows.
    if (opener != Opener::Missing)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), kLongWait);
    if (ownWindow) {
        // The window may come only after the opener has exited, so it is waited for rather than
        // read once.
        QTRY_VERIFY_WITH_TIMEOUT(window_->form->readmeViewer() && window_->form->readmeViewer()->isVisible(), kLongWait);
        ReadmeViewer *viewer = window_->form->readmeViewer();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Lisez-moi - Encodeur MP3"));
        QCOMPARE(viewer->text()->toPlainText().toUtf8(), readmeText());
        QVERIFY(!viewer->isModal());
    } else {
        // There is no event to wait for when nothing should happen; the event loop runs for a
        // while so that a window opened by mistake would show up.
        QTest::qWait(200);
        QVERIFY(!window_->form->readmeViewer());
    }
    // No message either way.
    QCOMPARE(text(), Messages::Welcome);
}

void TestReadmeViewer::ownWindowIsReadOnlyScrollsAndCloses()
{
    setOpener(Opener::Missing);
    openWindow();
    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    // Read without waiting: a missing opener is known at once, so the window must exist when the
    // click returns.
    ReadmeViewer *viewer = window_->form->readmeViewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QPlainTextEdit *shown = viewer->text();
    QVERIFY(shown->isReadOnly());
    // The keys below must really reach the text, otherwise it would stay unchanged for the wrong
    // reason.
    shown->setFocus();
    QTest::keyClicks(shown, QStringLiteral("abc"));
    QCOMPARE(shown->toPlainText().toUtf8(), readmeText());
    // Longer than the window: it scrolls.
    QVERIFY(shown->verticalScrollBar()->maximum() > 0);
    QTest::keyClick(shown, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(shown->verticalScrollBar()->value() > 0);
    QCOMPARE(viewer->closeButton()->text(), QStringLiteral("Fermer"));

    // The pointer is used again below, so closing has to hide the window and not delete it.
    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!viewer->isVisible());
    QVERIFY(window_->form->isVisible());

    // Once more, then the main window closes: the read-me goes with it.
    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(window_->form->readmeViewer(), viewer);  // one read-me window
    QTest::mouseClick(window_->form->command(Command::Quitter), Qt::LeftButton);
    QTRY_VERIFY(!window_->form->isVisible());
    QVERIFY(!viewer->isVisible());
}

void TestReadmeViewer::unreadableReadmeGivesItsErrorNumber()
{
    setOpener(Opener::Missing);
    QVERIFY(QFile::remove(window_->folder.res + QStringLiteral("lisez.moi")));
    openWindow();
    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    // 2 is ENOENT: the read-me was removed before the click.
    QCOMPARE(text(), QStringLiteral("Erreur N° 2"));
    // Both are accepted: a viewer never made, or one made and not shown.
    QVERIFY(!window_->form->readmeViewer() || !window_->form->readmeViewer()->isVisible());
}

void TestReadmeViewer::aPipeNeverHoldsTheWindow()
{
    // A read-me that is a named pipe no one writes: opening it for reading
    // would wait for a writer for ever.
    setOpener(Opener::Missing);
    const QString readme = window_->folder.res + QStringLiteral("lisez.moi");
    QVERIFY(QFile::remove(readme));
    QCOMPARE(mkfifo(QFile::encodeName(readme).constData(), 0600), 0);
    openWindow();

    // Should the window wait on the pipe, a writer comes after a while to
    // free it, and the test fails.
    std::mutex mutex;
    // The flag goes with the condition: if the click is over before the thread starts to wait, the
    // notification is lost but the flag is already true and the wait returns at once.
    std::condition_variable wake;
    bool answered = false;
    std::atomic<bool> rescued = false;
    // No check that can return may stand between here and join(): destroying a thread that is
    // still joinable ends the program, and the thread uses this function's locals.
    std::thread rescuer([&] {
        std::unique_lock lock(mutex);
        // wait_for() returns the flag: true when the click came back in time, false after 20
        // seconds with no answer.
        if (wake.wait_for(lock, std::chrono::seconds(20), [&] { return answered; }))
            return;
        // Released before the attempts, because the main thread needs the mutex as soon as the
        // pipe lets it go.
        lock.unlock();
        // 1000 attempts 10 ms apart, so the thread gives up after some ten seconds and join()
        // cannot wait for ever.
        for (int i = 0; i < 1000 && !rescued; ++i) {
            // With O_NONBLOCK, opening a pipe for writing fails while no one has it open for
            // reading. The thread therefore never blocks itself, and a success proves that the
            // window was held on the pipe.
            if (UniqueFd(::open(QFile::encodeName(readme).constData(), O_WRONLY | O_NONBLOCK))) {
                rescued = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    {
        std::lock_guard lock(mutex);
        answered = true;
    }
    wake.notify_one();
    rescuer.join();
    QVERIFY2(!rescued, "the window waited on the pipe");
    QCOMPARE(text(), QStringLiteral("Erreur N° %1").arg(EINVAL));
    QVERIFY(!window_->form->readmeViewer() || !window_->form->readmeViewer()->isVisible());
    QVERIFY(QFileInfo(readme).exists());

    // The window still answers after the error.
    QTest::mouseClick(window_->form->command(Command::Quitter), Qt::LeftButton);  // "Quitter"
    QTRY_VERIFY(!window_->form->isVisible());
}

void TestReadmeViewer::aHugeReadmeShowsItsBeginningAndSaysWhatIsLeftOut()
{
    // Two megabytes of lines, then zeros up to 200 MB (a sparse file).
    setOpener(Opener::Missing);
    const QString readme = window_->folder.res + QStringLiteral("lisez.moi");
    // Twice what the viewer reads, so its limit falls among the lines and not in the zeros that
    // follow.
    QByteArray lines;
    for (int i = 1; lines.size() < 2 * ReadmeViewer::MaxBytes; ++i)
        lines += "ligne " + QByteArray::number(i) + " : l'été, « Ecouter »\n";
    StubFolder::write(readme, lines);
    // 200 << 20 is 209,715,200 bytes; resize() fills the added part with zeros.
    const qint64 size = qint64(200) << 20;
    QVERIFY(QFile::resize(readme, size));
    openWindow();

    QTest::mouseClick(window_->form->command(Command::LisezMoi), Qt::LeftButton);
    ReadmeViewer *viewer = window_->form->readmeViewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // Whole lines from the start, no more than the window reads, then the note.
    QByteArray shown = lines.left(ReadmeViewer::MaxBytes);
    // The limit may fall inside a line, even between the two bytes of an "é"; cutting after the
    // last newline removes both cases.
    shown.truncate(shown.lastIndexOf('\n') + 1);
    // The note counts everything not shown: the line cut short, the other lines and the zeros.
    const QString expected = QString::fromUtf8(shown) + ReadmeViewer::leftOutNote(size - shown.size());
    QCOMPARE(viewer->text()->toPlainText(), expected);
    // The expected text above is built with leftOutNote() itself, so its wording is checked
    // separately.
    QVERIFY(ReadmeViewer::leftOutNote(1).contains(QStringLiteral("suite non affichée")));
    QCOMPARE(text(), Messages::Welcome);
}

void TestReadmeViewer::listenWithoutAPlayer_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("message");  // {noms} for the MP3's path; empty: none
    QTest::newRow("a player opens it") << Opener::Opens << QString();
    // {noms} stands in for the path because the rows are made before init() creates the folder.
    QTest::newRow("no player configured") << Opener::FindsNoProgram << QStringLiteral("Aucun lecteur n'a pu ouvrir {noms}");
    // A failed start keeps its numbered message.
    QTest::newRow("no xdg-open") << Opener::Missing << QStringLiteral("Erreur de lecture du fichier *.mp3 N°: 2");
}

void TestReadmeViewer::listenWithoutAPlayer()
{
    QFETCH(Opener, opener);
    QFETCH(QString, message);
    const QString chosen = window_->folder.src + QStringLiteral("/chanson.wav");
    StubFolder::write(chosen);
    setOpener(opener);
    openWindow({chosen});
    encode(QStringLiteral("chanson.mp3"));
    // Kept to compare with later: when a player opens the MP3, this message must stay.
    const QString success = text();
    const QString noms = window_->folder.chemin + QStringLiteral("/chanson.mp3");

    QTest::mouseClick(window_->form->command(Command::Ecouter), Qt::LeftButton);
    if (opener != Opener::Missing) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), kLongWait);
        // The whole record is compared, so an argument besides the MP3's path would fail.
        QCOMPARE(StubFolder::read(record_), QFile::encodeName("/\n" + noms + "\n"));
    }
    if (message.isEmpty()) {
        QTest::qWait(200);
        QCOMPARE(text(), success);
    } else {
        // The macro may evaluate this repeatedly. replace() changes the message itself, so later
        // rounds find no {noms} and leave it as it is.
        QTRY_COMPARE_WITH_TIMEOUT(text(), message.replace(QStringLiteral("{noms}"), noms), kLongWait);
    }
    QVERIFY(window_->form->command(Command::Ecouter)->isEnabled());
}

void TestReadmeViewer::lateNewsGivesWayToANewerJob()
{
    // An opener that gives up only once the test says so.
    const QString go = window_->folder.root + QStringLiteral("/go");
    setOpener(Opener::FindsNoProgram);
    // Set before "Ecouter" is pressed, since the opener gets its environment when it starts.
    qputenv("RECORDER_WAIT_FOR", QFile::encodeName(go));
    for (const char *name : {"/un.wav", "/deux.wav"})
        StubFolder::write(window_->folder.src + QLatin1String(name));
    openWindow({window_->folder.src + QStringLiteral("/un.wav"), window_->folder.src + QStringLiteral("/deux.wav")});
    encode(QStringLiteral("un.mp3"));

    // This opener, started for un.mp3, is still waiting while the next line encodes the second
    // file.
    QTest::mouseClick(window_->form->command(Command::Ecouter), Qt::LeftButton);
    encode(QStringLiteral("deux.mp3"));
    // Now the first opener ends with status 3, which by itself would bring up the message that no
    // player could open un.mp3.
    StubFolder::write(go);
    // Once the opener is reaped, its end has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, kLongWait);
    // Leaves time for a late message to appear, so that the comparison below would catch it.
    QTest::qWait(50);
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin + QStringLiteral("/deux.mp3"));
}

// The byte 0xE9 alone in a name: Text1 shows it as "�", the player is
// handed the MP3's name as its bytes.
void TestReadmeViewer::listenOpensANameThatIsNotUtf8()
{
    // decode() gives a string from which encode() finds the byte 0xE9 again. In the literal the
    // dot ends the hexadecimal escape; a letter from a to f there would be read as part of it.
    const QString chosen = window_->folder.src + QLatin1Char('/') + FileNames::decode("caf\xe9.wav");
    StubFolder::write(chosen);
    setOpener(Opener::Opens);
    openWindow({chosen});
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    const QString noms = window_->folder.chemin + QLatin1Char('/') + FileNames::decode("caf\xe9.mp3");
    // Two forms of one name: Text1 has the replacement character, while the state keeps the name
    // that still leads to the file.
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin + QStringLiteral("/caf\uFFFD.mp3"));
    QCOMPARE(window_->form->state().noms, noms);

    QTest::mouseClick(window_->form->command(Command::Ecouter), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), kLongWait);
    QCOMPARE(StubFolder::read(record_), "/\n" + FileNames::encode(noms) + "\n");
}

// The tests use widgets, so this main creates a QApplication, unlike one for tests without
// windows.
QTEST_MAIN(TestReadmeViewer)
#include "tst_readmeviewer.moc"
