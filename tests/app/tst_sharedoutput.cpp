// An output folder shared with others: another window of the program, or
// other users (a sticky folder open to all, like the system's temporary
// folder). A job keeps its copy from another window's clean-up; a copy
// that another user's files prevent ends the job with the reason. The
// encoders are the stub.

#include "form1.h"
#include "mainwindow_support.h"
#include "messages.h"
#include "outputcopies.h"
#include "outputfolder.h"
#include "optiontable.h"
#include "stubwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t OtherUser = 65534;  // nobody

enum class Planted { FileAtTheCopysName, CopiesList };

}  // namespace

class TestSharedOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aJobKeepsItsCopyFromAnotherWindowsCleanUp();
    void anotherUsersFileStopsTheCopyAndSaysWhy_data();
    void anotherUsersFileStopsTheCopyAndSaysWhy();

private:
    void start(const QString &chosen);
    QString text() const { return window_->text(); }

    std::unique_ptr<StubWindow> window_;
};

void TestSharedOutput::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestSharedOutput::init()
{
    window_ = std::make_unique<StubWindow>();
}

void TestSharedOutput::cleanup()
{
    window_.reset();
}

void TestSharedOutput::start(const QString &chosen)
{
    window_->open({chosen});
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
}

void TestSharedOutput::aJobKeepsItsCopyFromAnotherWindowsCleanUp()
{
    // A blank in the path: the job encodes a copy in the output folder.
    const QString chosen = window_->folder.src + QStringLiteral("/Mes Sons/chanson.wav");
    const QString copy = window_->folder.chemin + QStringLiteral("/chanson.wav");
    StubFolder::write(chosen, "the sound");
    setenv("STUB_PROGRESS", "100", 1);
    setenv("STUB_SLEEP_MS", "600000", 1);
    start(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);

    // Another window on the same folder closes.
    OutputFolder::cleanUp(window_->folder.chemin);
    QCOMPARE(StubFolder::read(copy), QByteArray("the sound"));
    QVERIFY(OutputCopies(window_->folder.chemin).isCopy(QStringLiteral("chanson.wav")));

    // Once the job is over, the copy is no one's any more.
    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::Interrupted);
    OutputFolder::cleanUp(window_->folder.chemin);
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(StubFolder::read(chosen), QByteArray("the sound"));
}

void TestSharedOutput::anotherUsersFileStopsTheCopyAndSaysWhy_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("reason");  // {chemin} for the output folder
    QTest::newRow("a file at the copy's name")
        << Planted::FileAtTheCopysName
        << QStringLiteral("« chanson.wav » dans {chemin} appartient à un autre utilisateur");
    QTest::newRow("the copies list")
        << Planted::CopiesList
        << QStringLiteral("la liste des copies « .encodeur-copies » dans {chemin} appartient à un autre utilisateur");
}

void TestSharedOutput::anotherUsersFileStopsTheCopyAndSaysWhy()
{
    if (geteuid() != 0)
        QSKIP("needs root to give files to another user");
    QFETCH(Planted, planted);
    QFETCH(QString, reason);
    QCOMPARE(chmod(QFile::encodeName(window_->folder.chemin).constData(), 01777), 0);
    const QString theirs = window_->folder.chemin + QLatin1Char('/')
        + (planted == Planted::CopiesList ? OutputCopies::listName() : QStringLiteral("chanson.wav"));
    StubFolder::write(theirs, "theirs");
    QCOMPARE(chown(QFile::encodeName(theirs).constData(), OtherUser, OtherUser), 0);
    const QString chosen = window_->folder.src + QStringLiteral("/Mes Sons/chanson.wav");
    StubFolder::write(chosen, "the sound");

    start(chosen);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::failedBecause(reason.replace(QStringLiteral("{chemin}"), window_->folder.chemin)));
    QVERIFY(window_->folder.runs().isEmpty());

    QTest::mouseClick(window_->form->command(Command::Quitter), Qt::LeftButton);  // "Quitter", with its clean-up
    QTRY_VERIFY(!window_->form->isVisible());
    QCOMPARE(StubFolder::read(theirs), QByteArray("theirs"));
    QCOMPARE(QFileInfo(theirs).ownerId(), OtherUser);
    QCOMPARE(QDir(window_->folder.chemin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(theirs).fileName()});
}

QTEST_MAIN(TestSharedOutput)
#include "tst_sharedoutput.moc"
