// A job the user can follow and stop: the progress in Text1, Escape,
// "Quitter" and the close box during a job, and the outcome of a folder
// where some files fail. The encoders are the stub, which writes the
// progress lines the tests ask of it.

#include "fileidentity.h"
#include "form1.h"
#include "mainwindow_support.h"
#include "optiontable.h"
#include "messages.h"
#include "outputcopies.h"
#include "stubfolder.h"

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

enum class Stop { Escape, Quitter, CloseBox };

constexpr int kLongWait = 60000;  // only a broken test waits this long

}  // namespace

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
    QString text() const { return form_->text1()->toPlainText(); }
    void clickOuvrir() { QTest::mouseClick(form_->command(Command::Ouvrir), Qt::LeftButton); }

    std::unique_ptr<StubFolder> folder_;
    std::unique_ptr<Form1> form_;
    QString previousFolder_;
};

void TestJob::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestJob::init()
{
    previousFolder_ = QDir::currentPath();
    folder_ = std::make_unique<StubFolder>();
}

void TestJob::cleanup()
{
    form_.reset();
    QDir::setCurrent(previousFolder_);
    folder_.reset();
}

void TestJob::start(const QString &chosen)
{
    form_ = std::make_unique<Form1>(std::make_unique<ScriptedDialog>(QStringList{chosen}));
    form_->Form_Load(folder_->res.chopped(1));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestJob::startHeldJob(const QString &chosen, const char *permille, bool allFiles)
{
    if (!QFileInfo::exists(chosen))
        StubFolder::write(chosen);
    setenv("STUB_PROGRESS", permille, 1);
    setenv("STUB_SLEEP_MS", "600000", 1);
    start(chosen);
    form_->setOption(allFiles ? Option::AllFiles : Option::OneFile, true);
    clickOuvrir();
}

void TestJob::oneFileShowsProgressAndEscapeStops()
{
    const QString chosen = folder_->src + QStringLiteral("/chanson.wav");
    startHeldJob(chosen, "420");
    QVERIFY(form_->isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral("Encodage en cours : 42 %"), kLongWait);
    QVERIFY(form_->isBusy());

    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    QVERIFY(!form_->command(Command::Ecouter)->isEnabled());
    QVERIFY(form_->state().noms.isEmpty());
    QVERIFY(QFileInfo::exists(chosen));
    QVERIFY(!QFileInfo::exists(folder_->chemin + QStringLiteral("/chanson.mp3")));
    QVERIFY(form_->isVisible());
    QVERIFY(form_->timer1()->isActive());

    // Escape without a job changes nothing.
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QCOMPARE(text(), Messages::Interrupted);
}

void TestJob::allFilesShowsFilesAndPercentage()
{
    const QString album = folder_->src + QStringLiteral("/album");
    for (int i = 1; i <= 12; ++i)
        StubFolder::write(album + QStringLiteral("/piste%1.wav").arg(i, 2, 10, QLatin1Char('0')));
    setenv("STUB_EARLY", "3", 1);
    startHeldJob(album + QStringLiteral("/piste01.wav"), "420", true);
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral("Encodage en cours : 3 fichiers sur 12, 42 %"), kLongWait);

    QTest::keyClick(form_->command(Command::Ouvrir), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    // The MP3 files finished before the stop stay, and every source.
    QCOMPARE(QDir(folder_->chemin).entryList(QDir::Files, QDir::Name),
             QStringList({"piste01.mp3", "piste02.mp3", "piste03.mp3"}));
    QCOMPARE(QDir(album).entryList(QDir::Files).size(), 12);
}

void TestJob::requestStop(Stop how)
{
    switch (how) {
    case Stop::Escape:
        QTest::keyClick(form_->text1(), Qt::Key_Escape);
        break;
    case Stop::Quitter:
        QTest::mouseClick(form_->command(Command::Quitter), Qt::LeftButton);
        break;
    case Stop::CloseBox: {
        // What the window system sends when its close box is pressed.
        QCloseEvent event;
        QCoreApplication::sendEvent(form_->windowHandle(), &event);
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
    const QString chosen = folder_->src + QStringLiteral("/Mes Sons/chanson.wav");
    StubFolder::write(folder_->chemin + QStringLiteral("/garde.wav"), "the user's");
    startHeldJob(chosen, "100");
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral("Encodage en cours : 10 %"), kLongWait);
    QVERIFY(QFileInfo::exists(folder_->chemin + QStringLiteral("/chanson.wav")));

    requestStop(how);
    // No question asked: the job ends, then the window closes.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    QVERIFY(QFileInfo::exists(chosen));
    QVERIFY(!QFileInfo::exists(folder_->chemin + QStringLiteral("/chanson.mp3")));
    QCOMPARE(StubFolder::read(folder_->chemin + QStringLiteral("/garde.wav")), QByteArray("the user's"));
    if (how == Stop::Escape) {
        QVERIFY(form_->isVisible());
        QVERIFY(QFileInfo::exists(folder_->chemin + QStringLiteral("/chanson.wav")));
    } else {
        // Closed with the usual clean-up: the copy is gone.
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(!QFileInfo::exists(folder_->chemin + QStringLiteral("/chanson.wav")));
    }
}

void TestJob::stopDuringACopy_data()
{
    stopDuringAJob_data();
}

void TestJob::stopDuringACopy()
{
    QFETCH(Stop, how);
    // A blank in the path, and a file so large that the copy runs long
    // after its progress shows: the window still takes the stop.
    const QString chosen = folder_->src + QStringLiteral("/Mes Sons/chanson.wav");
    StubFolder::write(chosen, "RIFF");
    QVERIFY(QFile::resize(chosen, qint64(4) << 30));
    const FileIdentity before = FileIdentity::of(chosen);
    start(chosen);
    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(text().startsWith(QStringLiteral("Copie en cours : ")), kLongWait);
    QVERIFY(text().endsWith(QStringLiteral(" %")));
    QVERIFY(form_->isBusy());

    requestStop(how);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    QVERIFY(folder_->runs().isEmpty());
    QCOMPARE(FileIdentity::of(chosen), before);
    // No partial copy, no temporary file, nothing listed.
    QCOMPARE(QDir(folder_->chemin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    if (how == Stop::Escape)
        QVERIFY(form_->isVisible());
    else
        QTRY_VERIFY(!form_->isVisible());
}

void TestJob::otherInputStaysIgnoredDuringAJob()
{
    startHeldJob(folder_->src + QStringLiteral("/chanson.wav"), "100");
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral("Encodage en cours : 10 %"), kLongWait);
    QTest::mouseClick(form_->option(Option::Plugger), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(form_->check(Check::Crc), Qt::LeftButton);
    form_->text1()->setFocus();
    QTest::keyClicks(form_->text1(), QStringLiteral("abc"));
    QTest::keyClick(form_->command(Command::Quitter), Qt::Key_Space);  // "Quitter" takes the mouse only
    QTest::mouseClick(form_->command(Command::Ouvrir), Qt::LeftButton);
    QVERIFY(!form_->option(Option::Plugger)->isChecked());
    QVERIFY(!form_->check(Check::Crc)->isChecked());
    QCOMPARE(text(), QStringLiteral("Encodage en cours : 10 %"));
    QVERIFY(form_->isVisible());
    QVERIFY(form_->isBusy());

    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(folder_->runs().size(), 1);
}

void TestJob::folderWhereOtherFilesFail()
{
    const QString album = folder_->src + QStringLiteral("/album");
    for (const char *name : {"a.wav", "b.wav", "c d.wav", "e.wav"})
        StubFolder::write(album + QLatin1Char('/') + QString::fromLatin1(name));
    setenv("STUB_FAIL", "a.wav/c d.wav", 1);
    setenv("STUB_EXIT", "1", 1);
    start(album + QStringLiteral("/b.wav"));
    form_->setOption(Option::AllFiles, true);

    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    const QString noms = folder_->chemin + QStringLiteral("/b.mp3");
    QCOMPARE(text(), Messages::EncodedIn + noms + QStringLiteral(" (fichiers non encodés : a.wav, c d.wav)"));
    QVERIFY(form_->command(Command::Ecouter)->isEnabled());
    QCOMPARE(form_->state().noms, noms);
}

void TestJob::chosenFileFails()
{
    const QString album = folder_->src + QStringLiteral("/album");
    for (const char *name : {"a.wav", "b.wav"})
        StubFolder::write(album + QLatin1Char('/') + QString::fromLatin1(name));
    StubFolder::write(folder_->chemin + QStringLiteral("/b.mp3"), QByteArray(200, 'o'));  // an earlier result
    setenv("STUB_FAIL", "b.wav", 1);
    setenv("STUB_EXIT", "1", 1);
    start(album + QStringLiteral("/b.wav"));
    form_->setOption(Option::AllFiles, true);

    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    // The encoder's reason, from its progress channel.
    QCOMPARE(text(), QStringLiteral("Encodage avorté (fichier son illisible)"));
    QVERIFY(!form_->command(Command::Ecouter)->isEnabled());
    QCOMPARE(StubFolder::read(folder_->chemin + QStringLiteral("/b.mp3")), QByteArray(200, 'o'));
    QVERIFY(QFileInfo::exists(folder_->chemin + QStringLiteral("/a.mp3")));
}

void TestJob::missingEncoderIsNamed()
{
    const QString program = folder_->res + QStringLiteral("Plugger/Plugger");
    QVERIFY(QFile::remove(program));
    const QString chosen = folder_->src + QStringLiteral("/chanson.wav");
    StubFolder::write(chosen);
    start(chosen);
    form_->setOption(Option::Plugger, true);
    clickOuvrir();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), kLongWait);
    QCOMPARE(text(), QStringLiteral("Encodeur introuvable : ") + program);
    QVERIFY(!form_->command(Command::Ecouter)->isEnabled());
    // Wider than the box: the whole text in its tooltip.
    QCOMPARE(QTextDocumentFragment::fromHtml(form_->text1()->toolTip()).toPlainText(), text());
}

QTEST_MAIN(TestJob)
#include "tst_job.moc"
