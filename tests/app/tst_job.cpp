// A job the user can follow and stop: the progress in Text1, Escape,
// "Quitter" and the close box during a job, and the outcome of a folder
// where some files fail. The encoders are the stub, which writes the
// progress lines the tests ask of it.

#include "pathidentity.h"
#include "form1.h"
#include "messages.h"
#include "optiontable.h"
#include "outputcopies.h"
#include "stubwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QWindow>
#include <QtTest>

namespace {

// Drives the main window through jobs run by a stub encoder, and checks what the user reads, which
// files remain and whether the window closes. A test writes its sound files, sets the STUB_
// environment variables that steer the stub, opens the window and clicks "Ouvrir". It then waits,
// with the event loop running, for a text or for isBusy() to turn false. The stop tests hold the
// encoder at a known progress first, so that the stop falls in the middle of the job, and Stop
// names the ways of asking for it.
enum class Stop { Escape, Quitter, CloseBox };

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, init and cleanup; a slot
// ending in _data supplies the rows for the slot of the same name without that ending.
class TestJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneFileShowsProgressAndEscapeStops();
    void allFilesShowsFilesAndPercentage();
    void stopDuringAJob_data();
    void stopDuringAJob();
    void stopDuringACopy_data();
    void stopDuringACopy();
    void otherInputStaysIgnoredDuringAJob();
    void folderWhereOtherFilesFail();
    void chosenFileFails();
    void missingEncoderIsNamed();

private:
    void start(const QString &chosen);
    // Starts a job on `chosen` (made when missing) whose encoder reports
    // `permille` and then works until it is stopped.
    void startHeldJob(const QString &chosen, const char *permille, bool allFiles = false);
    // Escape, "Quitter" or the close box, as the user gives them.
    void requestStop(Stop how);
    QString text() const { return window_->text(); }
    void clickOuvrir() { QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton); }

    // Set by init() and emptied by cleanup(), so the helpers that dereference it may be called
    // only from within a test.
    std::unique_ptr<StubWindow> window_;
};

void TestJob::initTestCase()
{
    // Fusion is drawn by Qt itself, so the place of a radio button's indicator and the room for
    // text do not depend on the desktop's theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// Qt Test calls this before each test and again before each data row, so that no row starts with
// the window or state left by another.
void TestJob::init()
{
    window_ = std::make_unique<StubWindow>();
}

void TestJob::cleanup()
{
    window_.reset();
}

// Opens the window but starts no job: that takes clickOuvrir(), and options are set between the
// two.
void TestJob::start(const QString &chosen)
{
    window_->open({chosen});
}

void TestJob::startHeldJob(const QString &chosen, const char *permille, bool allFiles)
{
    // A file that exists is left as it is, so a caller can prepare a whole folder first, as
    // allFilesShowsFilesAndPercentage() does.
    if (!QFileInfo::exists(chosen))
        StubFolder::write(chosen);
    // Both variables must be set before the click, because a process receives its environment when
    // it starts. The value is in thousandths: "420" is shown as 42 %.
    setenv("STUB_PROGRESS", permille, 1);
    // Ten minutes, so that the encoder is still at work when the test asks for the stop.
    setenv("STUB_SLEEP_MS", "600000", 1);
    start(chosen);
    window_->form->setOption(allFiles ? Option::AllFiles : Option::OneFile, true);
    clickOuvrir();
}

void TestJob::oneFileShowsProgressAndEscapeStops()
{
    const QString chosen = window_->folder.src + QStringLiteral("/chanson.wav");
    startHeldJob(chosen, "420");
    // Checked without waiting: the window must count as busy as soon as the click returns.
    QVERIFY(window_->form->isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 42 %")), kLongWait);
    QVERIFY(window_->form->isBusy());

    // The key goes to the form here, to a button in allFilesShowsFilesAndPercentage() and to Text1
    // in requestStop(): Escape must work wherever the focus is.
    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    // The plain message, because no MP3 was finished; with finished files the text gives their
    // number and folder instead.
    QCOMPARE(text(), Messages::Interrupted);
    QVERIFY(!window_->form->command(Command::Ecouter)->isEnabled());
    QVERIFY(window_->form->state().noms.isEmpty());
    QVERIFY(QFileInfo::exists(chosen));
    QVERIFY(!QFileInfo::exists(window_->folder.chemin + QStringLiteral("/chanson.mp3")));
    QVERIFY(window_->form->isVisible());
    QVERIFY(window_->form->timer1()->isActive());

    // Escape without a job changes nothing.
    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QCOMPARE(text(), Messages::Interrupted);
}

void TestJob::allFilesShowsFilesAndPercentage()
{
    const QString album = window_->folder.src + QStringLiteral("/album");
    // Two digits padded with a zero, as in piste03.wav, make the order by name the order by
    // number, so the first three files are 01 to 03.
    for (int i = 1; i <= 12; ++i)
        StubFolder::write(album + QStringLiteral("/piste%1.wav").arg(i, 2, 10, QLatin1Char('0')));
    // The stub finishes three files before it holds, which gives both "3 fichiers sur 12" and the
    // three MP3 names expected after the stop.
    setenv("STUB_EARLY", "3", 1);
    startHeldJob(album + QStringLiteral("/piste01.wav"), "420", true);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 3 fichiers sur 12, 42 %")), kLongWait);

    QTest::keyClick(window_->form->command(Command::Ouvrir), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), QStringLiteral("Encodage interrompu (3 fichiers MP3 dans %1)").arg(window_->folder.chemin));
    // The MP3 files finished before the stop stay, and every source.
    QCOMPARE(QDir(window_->folder.chemin).entryList(QDir::Files, QDir::Name),
             QStringList({"piste01.mp3", "piste02.mp3", "piste03.mp3"}));
    QCOMPARE(QDir(album).entryList(QDir::Files).size(), 12);
}

void TestJob::requestStop(Stop how)
{
    switch (how) {
    case Stop::Escape:
        QTest::keyClick(window_->form->text1(), Qt::Key_Escape);
        break;
    case Stop::Quitter:
        // By mouse, because this button does not react to the space bar.
        QTest::mouseClick(window_->form->command(Command::Quitter), Qt::LeftButton);
        break;
    case Stop::CloseBox: {
        // What the window system sends when its close box is pressed.
        QCloseEvent event;
        // The event goes to the QWindow, not to the widget's close(), to take the path of a real
        // close. windowHandle() is null until the native window exists, so the window must be
        // open. sendEvent() delivers at once and takes no ownership, hence the event on the stack.
        QCoreApplication::sendEvent(window_->form->windowHandle(), &event);
        break;
    }
    }
}

void TestJob::stopDuringAJob_data()
{
    QTest::addColumn<Stop>("how");
    QTest::newRow("Escape") << Stop::Escape;
    QTest::newRow("Quitter") << Stop::Quitter;
    QTest::newRow("close box") << Stop::CloseBox;
}

void TestJob::stopDuringAJob()
{
    QFETCH(Stop, how);
    // A blank in the path: the job copies the file into the output folder.
    const QString chosen = window_->folder.src + QStringLiteral("/Mes Sons/chanson.wav");
    // Stands in the output folder before the job, next to the job's own copy: the clean-up must
    // remove that copy and leave this file alone.
    StubFolder::write(window_->folder.chemin + QStringLiteral("/garde.wav"), "the user's");
    startHeldJob(chosen, "100");
    // Progress from the encoder means that the copy is complete and the encoder is running, so the
    // stop hits the encoding and not the copying.
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);
    QVERIFY(QFileInfo::exists(window_->folder.chemin + QStringLiteral("/chanson.wav")));

    requestStop(how);
    // No question asked: the job ends, then the window closes.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    QVERIFY(QFileInfo::exists(chosen));
    QVERIFY(!QFileInfo::exists(window_->folder.chemin + QStringLiteral("/chanson.mp3")));
    QCOMPARE(StubFolder::read(window_->folder.chemin + QStringLiteral("/garde.wav")), QByteArray("the user's"));
    // Escape ends the job but not the session, so the window and the copied WAV stay; the other
    // two also close the window, which removes the copy.
    if (how == Stop::Escape) {
        QVERIFY(window_->form->isVisible());
        QVERIFY(QFileInfo::exists(window_->folder.chemin + QStringLiteral("/chanson.wav")));
    } else {
        // Closed with the usual clean-up: the copy is gone.
        QTRY_VERIFY(!window_->form->isVisible());
        QVERIFY(!QFileInfo::exists(window_->folder.chemin + QStringLiteral("/chanson.wav")));
    }
}

void TestJob::stopDuringACopy_data()
{
    // The same three ways to stop; the rows go to whichever test is running.
    stopDuringAJob_data();
}

void TestJob::stopDuringACopy()
{
    QFETCH(Stop, how);
    // A blank in the path, and a file so large that the copy runs long
    // after its progress shows: the window still takes the stop.
    const QString chosen = window_->folder.src + QStringLiteral("/Mes Sons/chanson.wav");
    StubFolder::write(chosen, "RIFF");
    // 4 shifted left by 30 is 4294967296 bytes, too large for a 32-bit int, hence the qint64.
    // Growing the file this way avoids writing the data out.
    QVERIFY(QFile::resize(chosen, qint64(4) << 30));
    // Taken after the resize, so that any difference found at the end comes from the job.
    const FileIdentity before = identityOf(chosen);
    start(chosen);
    clickOuvrir();
    // Only the start is compared, as the percentage moves on during the copy. The checks that
    // follow run no event loop, so they read this same text.
    QTRY_VERIFY_WITH_TIMEOUT(text().startsWith(QStringLiteral("Copie en cours : ")), kLongWait);
    QVERIFY(text().contains(QStringLiteral(" %")));
    QVERIFY(text().endsWith(Messages::HowToStop));
    QVERIFY(window_->form->isBusy());

    requestStop(how);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    // The copy comes before the encoder, so a stop during the copy must leave no run recorded.
    QVERIFY(window_->folder.runs().isEmpty());
    QCOMPARE(identityOf(chosen), before);
    // No partial copy, no temporary file, nothing listed.
    QCOMPARE(QDir(window_->folder.chemin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    if (how == Stop::Escape)
        QVERIFY(window_->form->isVisible());
    else
        QTRY_VERIFY(!window_->form->isVisible());
}

void TestJob::otherInputStaysIgnoredDuringAJob()
{
    startHeldJob(window_->folder.src + QStringLiteral("/chanson.wav"), "100");
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);
    // A radio button reacts on its indicator and label, not over its whole width, so the click is
    // placed near the left edge.
    QTest::mouseClick(window_->form->option(Option::Plugger), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(window_->form->check(Check::Crc), Qt::LeftButton);
    window_->form->text1()->setFocus();
    QTest::keyClicks(window_->form->text1(), QStringLiteral("abc"));
    QTest::keyClick(window_->form->command(Command::Quitter), Qt::Key_Space);  // "Quitter" takes the mouse only
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QVERIFY(!window_->form->option(Option::Plugger)->isChecked());
    QVERIFY(!window_->form->check(Check::Crc)->isChecked());
    QCOMPARE(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")));
    QVERIFY(window_->form->isVisible());
    QVERIFY(window_->form->isBusy());

    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    // One run in all: the click on "Ouvrir" during the job started no second encoder.
    QCOMPARE(window_->folder.runs().size(), 1);
}

void TestJob::folderWhereOtherFilesFail()
{
    const QString album = window_->folder.src + QStringLiteral("/album");
    for (const char *name : {"a.wav", "b.wav", "c d.wav", "e.wav"})
        StubFolder::write(album + QLatin1Char('/') + QString::fromLatin1(name));
    // The names are separated by "/", which no file name can contain, so the blank in "c d.wav"
    // does no harm.
    setenv("STUB_FAIL", "a.wav/c d.wav", 1);
    // The encoder reports failure although b.wav and e.wav succeed; the job must still end as
    // encoded, with the failed files named.
    setenv("STUB_EXIT", "1", 1);
    start(album + QStringLiteral("/b.wav"));
    window_->form->setOption(Option::AllFiles, true);

    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    const QString noms = window_->folder.chemin + QStringLiteral("/b.mp3");
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin
                         + QStringLiteral(" (2 fichiers MP3 ; non encodés : a.wav : fichier son illisible ; c d.wav : "
                                          "fichier son illisible)"));
    QVERIFY(window_->form->command(Command::Ecouter)->isEnabled());
    QCOMPARE(window_->form->state().noms, noms);
}

void TestJob::chosenFileFails()
{
    const QString album = window_->folder.src + QStringLiteral("/album");
    for (const char *name : {"a.wav", "b.wav"})
        StubFolder::write(album + QLatin1Char('/') + QString::fromLatin1(name));
    // Its content is unlike what the stub writes, so the comparison at the end shows whether the
    // failed run touched it.
    StubFolder::write(window_->folder.chemin + QStringLiteral("/b.mp3"), QByteArray(200, 'o'));  // an earlier result
    setenv("STUB_FAIL", "b.wav", 1);
    setenv("STUB_EXIT", "1", 1);
    start(album + QStringLiteral("/b.wav"));
    window_->form->setOption(Option::AllFiles, true);

    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    // The encoder's reason, from its progress channel, after what the
    // other file made; "Ecouter " plays that.
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin
                         + QStringLiteral(" (1 fichier MP3 ; non encodé : b.wav : fichier son illisible)"));
    QCOMPARE(window_->form->state().noms, window_->folder.chemin + QStringLiteral("/a.mp3"));
    QCOMPARE(StubFolder::read(window_->folder.chemin + QStringLiteral("/b.mp3")), QByteArray(200, 'o'));
    QVERIFY(QFileInfo::exists(window_->folder.chemin + QStringLiteral("/a.mp3")));
}

void TestJob::missingEncoderIsNamed()
{
    // No "/" is added because res already ends with one, unlike src and chemin.
    const QString program = window_->folder.res + QStringLiteral("Plugger/Plugger");
    // Verified, so that the message tested below comes from the missing program and not from a
    // wrong path here.
    QVERIFY(QFile::remove(program));
    const QString chosen = window_->folder.src + QStringLiteral("/chanson.wav");
    StubFolder::write(chosen);
    start(chosen);
    window_->form->setOption(Option::Plugger, true);
    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), QStringLiteral("Encodage avorté (encodeur introuvable : ") + program + QStringLiteral(")"));
    QVERIFY(!window_->form->command(Command::Ecouter)->isEnabled());
    // Wider than the box: the whole text in its tooltip.
    QCOMPARE(QTextDocumentFragment::fromHtml(window_->form->text1()->toolTip()).toPlainText(), text());
}

QTEST_MAIN(TestJob)
#include "tst_job.moc"
