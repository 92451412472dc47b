// The output folder when the application folder is not its user's to write
// (installed for every user): "Mp3" in the user's music folder, created at
// start, and everything that uses the output folder follows it.

#include "form1.h"
#include "mainwindow_support.h"
#include "messages.h"
#include "optiontable.h"
#include "outputfolder.h"
#include "readonlyfolder.h"
#include "scripteddialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString caption(const QString &chemin)
{
    return QStringLiteral(" Encodeur MP3  (Résultat en ") + chemin + QStringLiteral(")");
}

// What stands in the way of res + "Mp3".
enum class Obstacle {
    ReadOnlyApplicationFolder,
    ReadOnlyMp3,
    Mp3IsAFile,
    Mp3IsADanglingLink,
    NoApplicationFolder,
    // An application folder shared by everyone (sticky, open to all).
    AnotherUsersMp3,
    Mp3LinkedIntoTheMusicFolder,
    Mp3OthersMayWrite,
};

constexpr uid_t OtherUser = 65534;  // nobody

}  // namespace

class TestOutputForEveryUser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void theMusicFolderIsTheDesktops();
    void fallsBackToTheMusicFolder_data();
    void fallsBackToTheMusicFolder();
    void theUsersOwnMp3IsKept_data();
    void theUsersOwnMp3IsKept();
    void encodesAndCleansUpInTheMusicFolder();

private:
    QTemporaryDir root_;
    QString music_;  // the music folder named by the user's desktop settings
};

void TestOutputForEveryUser::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QVERIFY(root_.isValid());
    // A home of the test's own, whose desktop settings name a music folder
    // with a blank in it.
    const QString home = root_.filePath(QStringLiteral("maison"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    QVERIFY(writeText(home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/Ma Musique\"\n"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    music_ = home + QStringLiteral("/Ma Musique");
}

void TestOutputForEveryUser::init()
{
    // Every case starts without the music folder: it is created with its parents.
    QVERIFY(QDir(music_).removeRecursively());
}

void TestOutputForEveryUser::theMusicFolderIsTheDesktops()
{
    QCOMPARE(OutputFolder::userMusicFolder(), music_);
}

void TestOutputForEveryUser::fallsBackToTheMusicFolder_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::newRow("application folder read-only") << Obstacle::ReadOnlyApplicationFolder;
    QTest::newRow("Mp3 read-only") << Obstacle::ReadOnlyMp3;
    QTest::newRow("Mp3 is a file") << Obstacle::Mp3IsAFile;
    QTest::newRow("Mp3 is a dangling link") << Obstacle::Mp3IsADanglingLink;
    QTest::newRow("no application folder") << Obstacle::NoApplicationFolder;
    QTest::newRow("another user's Mp3 in a shared folder") << Obstacle::AnotherUsersMp3;
    QTest::newRow("Mp3 a link into the music folder") << Obstacle::Mp3LinkedIntoTheMusicFolder;
    QTest::newRow("Mp3 others may write") << Obstacle::Mp3OthersMayWrite;
}

void TestOutputForEveryUser::fallsBackToTheMusicFolder()
{
    QFETCH(Obstacle, obstacle);
    const QString app = root_.filePath(QStringLiteral("appli %1").arg(QTest::currentDataTag()));
    const QString own = app + QStringLiteral("/Mp3");
    if (obstacle != Obstacle::NoApplicationFolder)
        QVERIFY(QDir().mkdir(app));
    std::optional<ReadOnlyFolder> readOnly;
    switch (obstacle) {
    case Obstacle::ReadOnlyApplicationFolder:
        readOnly.emplace(QFile::encodeName(app).toStdString());
        break;
    case Obstacle::ReadOnlyMp3:
        QVERIFY(QDir().mkdir(own));
        QVERIFY(writeText(own + QStringLiteral("/ancien.mp3"), "ID3"));
        readOnly.emplace(QFile::encodeName(own).toStdString());
        break;
    case Obstacle::Mp3IsAFile:
        QVERIFY(writeText(own, "à garder"));
        break;
    case Obstacle::Mp3IsADanglingLink:
        QVERIFY(QFile::link(root_.filePath(QStringLiteral("ailleurs")), own));
        break;
    case Obstacle::NoApplicationFolder:
        break;
    case Obstacle::AnotherUsersMp3:
        if (geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 01777), 0);
        QVERIFY(QDir().mkdir(own));
        QVERIFY(writeText(own + QStringLiteral("/leur.mp3"), "ID3"));
        QCOMPARE(::chown(QFile::encodeName(own).constData(), OtherUser, OtherUser), 0);
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
        break;
    case Obstacle::Mp3LinkedIntoTheMusicFolder:
        // The link leads where the user keeps MP3 files of their own.
        QVERIFY(QDir().mkpath(music_));
        QVERIFY(writeText(music_ + QStringLiteral("/chanson.mp3"), "ID3 à garder"));
        QVERIFY(QFile::link(music_, own));
        break;
    case Obstacle::Mp3OthersMayWrite:
        QVERIFY(QDir().mkdir(own));
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
        break;
    }
    if (readOnly && !readOnly->ok())
        QSKIP("this file system cannot make a folder read-only for root");
    const QStringList before = entries(app);
    const QStringList beforeOwn = entries(own);

    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(app);

    const QString chemin = music_ + QStringLiteral("/Mp3");
    QCOMPARE(form.state().res, app + QLatin1Char('/'));
    QCOMPARE(form.state().chemin, chemin);
    QCOMPARE(form.windowTitle(), caption(chemin));
    QVERIFY(QFileInfo(chemin).isDir());
    QCOMPARE(form.text1()->toPlainText(), Messages::Welcome);

    // Nothing changed where the program could not write.
    QCOMPARE(entries(app), before);
    // (Through the link: the music folder, where Mp3 now is.)
    if (obstacle != Obstacle::Mp3LinkedIntoTheMusicFolder)
        QCOMPARE(entries(own), beforeOwn);
    if (obstacle == Obstacle::NoApplicationFolder)
        QVERIFY(!QFileInfo::exists(app));
    if (obstacle == Obstacle::Mp3IsAFile) {
        QFile file(own);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("à garder"));
    }
    if (obstacle == Obstacle::Mp3IsADanglingLink)
        QVERIFY(!QFileInfo::exists(root_.filePath(QStringLiteral("ailleurs"))));
    if (obstacle == Obstacle::Mp3LinkedIntoTheMusicFolder) {
        QFile kept(music_ + QStringLiteral("/chanson.mp3"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("ID3 à garder"));
    }
}

void TestOutputForEveryUser::theUsersOwnMp3IsKept_data()
{
    QTest::addColumn<bool>("readOnlyApplicationFolder");
    QTest::addColumn<int>("mode");  // of Mp3
    // Made so by hand for a shared install.
    QTest::newRow("in an application folder the user cannot write") << true << 0755;
    // Others may add files there, never replace or remove the user's.
    QTest::newRow("sticky, open to all") << false << 01777;
}

void TestOutputForEveryUser::theUsersOwnMp3IsKept()
{
    QFETCH(bool, readOnlyApplicationFolder);
    QFETCH(int, mode);
    const QString app = root_.filePath(QStringLiteral("partage %1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(app + QStringLiteral("/Mp3")));
    QCOMPARE(::chmod(QFile::encodeName(app + QStringLiteral("/Mp3")).constData(), static_cast<mode_t>(mode)), 0);
    std::optional<ReadOnlyFolder> readOnly;
    if (readOnlyApplicationFolder)
        readOnly.emplace(QFile::encodeName(app).toStdString());
    if (readOnly && !readOnly->ok())
        QSKIP("this file system cannot make a folder read-only for root");

    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(app);
    QCOMPARE(form.state().chemin, app + QStringLiteral("/Mp3"));
    QVERIFY(!QFileInfo::exists(music_));
}

void TestOutputForEveryUser::encodesAndCleansUpInTheMusicFolder()
{
    // An application folder with the real encoders, which its user cannot write.
    const QString app = root_.filePath(QStringLiteral("installe"));
    QVERIFY(QDir().mkdir(app));
    for (const char *folder : {"Bladenc", "Plugger"}) {
        const QString name = QString::fromLatin1(folder);
        QVERIFY(QFile::link(QStringLiteral(ENCODERS_DIR "/") + name, app + QLatin1Char('/') + name));
    }
    ReadOnlyFolder readOnly(QFile::encodeName(app).toStdString());
    if (!readOnly.ok())
        QSKIP("this file system cannot make a folder read-only for root");
    // Blanks in the name: the copy goes to the output folder as well.
    const QString source = root_.filePath(QStringLiteral("mes sons/ma chanson.wav"));
    QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
    QVERIFY(writeWav(source, 0.5));

    Form1 form(std::make_unique<ScriptedDialog>(QStringList{source}));
    form.Form_Load(app);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString chemin = music_ + QStringLiteral("/Mp3");
    QCOMPARE(form.windowTitle(), caption(chemin));

    QTest::mouseClick(form.command(Command::Ouvrir), Qt::LeftButton);
    const QString noms = chemin + QStringLiteral("/achanson.mp3");
    QTRY_COMPARE_WITH_TIMEOUT(form.text1()->toPlainText(), Messages::EncodedIn + noms, 60000);
    const std::string heard = unlikeTheWav(noms, source);
    QVERIFY2(heard.empty(), heard.c_str());
    // The copy, listed in the hidden list of the program's copies.
    QCOMPARE(entries(chemin), QStringList({".encodeur-copies", "achanson.cor", "achanson.mp3"}));
    QCOMPARE(entries(app), QStringList({"Bladenc", "Plugger"}));

    // Closing cleans the music folder's Mp3, where the copy went.
    QTest::mouseClick(form.command(Command::Quitter), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(entries(chemin), QStringList({"achanson.mp3"}));
    QVERIFY(QFileInfo::exists(source));
}

QTEST_MAIN(TestOutputForEveryUser)
#include "tst_outputforeveryuser.moc"
