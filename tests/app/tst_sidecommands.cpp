// "Ecouter " and "Lisez-moi" hand their file to the desktop's opener, by
// default "xdg-open" looked up in PATH; here a stand-in on a PATH of the
// test's own records how it was started and ends as told.

#include "messages.h"
#include "sidecommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

const QString Recorder = QStringLiteral(ARGRECORDER_PATH);

// The children of this process that have ended but were never waited for.
QStringList zombieChildren()
{
    // Walks the numeric folders of /proc and keeps the processes in state Z whose parent is this
    // process. A process may vanish between the listing and the open, so a stat file that won't
    // open is passed over.
    QStringList zombies;
    const QString self = QString::number(getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        // Counting from the last bracket keeps the fields in place whatever the name holds: "812
        // (a b) c) Z 40 ..." is cut to "Z 40 ...", so field 0 is the state and field 1 the
        // parent's pid.
        if (fields.size() >= 2 && fields.at(0) == QLatin1String("Z") && fields.at(1) == self)
            zombies << entry;
    }
    return zombies;
}

// How the desktop's opener stands.
enum class Opener { Missing, Opens, FindsNoProgram, NotExecutable };

}  // namespace

// Each test starts a viewer through SideCommands, waits for the record it writes, then checks the
// messages returned at once and those that come later by callback. QtTest calls init before every
// test and every data row, so each starts with an empty folder, no record and the original PATH.
class SideCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listenWithNothingEncoded();
    void listenHandsTheFileOver_data();
    void listenHandsTheFileOver();
    void listenReportsAFailedStart_data();
    void listenReportsAFailedStart();
    void readmeHandsTheFileOver_data();
    void readmeHandsTheFileOver();
    void throughTheDesktopsOpener_data();
    void throughTheDesktopsOpener();
    void startedViewersLeaveNoZombie();

private:
    // The recorder's working folder and arguments, once it has run.
    QStringList waitForRecord();
    // PATH holds only a folder with the opener as asked.
    void setOpener(Opener opener);

    std::unique_ptr<QTemporaryDir> scratch_;
    // The existence of this file is the sign that the recorder has run. A test that starts two
    // viewers must remove it in between.
    QString record_;
    // The PATH found at the start, saved before setOpener can replace it.
    QByteArray path_;
};

void SideCommandsTest::initTestCase()
{
    path_ = qgetenv("PATH");
}

void SideCommandsTest::cleanupTestCase()
{
    qputenv("PATH", path_);
}

void SideCommandsTest::init()
{
    // Replacing the old folder deletes it with its contents, so no record, link or plain file
    // passes from one row to the next.
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    record_ = scratch_->filePath(QStringLiteral("record"));
    // The recorder inherits this environment; it is how the test tells it where to write.
    qputenv("RECORD_TO", QFile::encodeName(record_));
    // setOpener may have left an exit status behind from the row before.
    qunsetenv("RECORDER_EXIT");
    qputenv("PATH", path_);
}

void SideCommandsTest::setOpener(Opener opener)
{
    const QString bin = scratch_->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString xdgOpen = bin + QStringLiteral("/xdg-open");
    switch (opener) {
    case Opener::Missing:
        // The folder stays empty, so the lookup in PATH finds nothing.
        break;
    case Opener::Opens:
    case Opener::FindsNoProgram:
        QVERIFY(QFile::link(Recorder, xdgOpen));
        // xdg-open's status when no program takes the file's type.
        qputenv("RECORDER_EXIT", opener == Opener::Opens ? "0" : "3");
        break;
    case Opener::NotExecutable: {
        QFile file(xdgOpen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        break;
    }
    }
    // PATH is replaced, not extended: otherwise a real xdg-open on the machine could be found and
    // started.
    qputenv("PATH", QFile::encodeName(bin));
}

QStringList SideCommandsTest::waitForRecord()
{
    // QTRY_VERIFY leaves its function with a plain return, which a function returning a list can't
    // compile; the lambda takes that return. After a timeout the failure is recorded and the open
    // below yields an empty list.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), 10000); }();
    QFile file(record_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last piece: "/\n/tmp/a.mp3\n" splits into three, of which
    // two are kept. Only one piece is dropped, so an empty last argument would still show.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SideCommandsTest::listenWithNothingEncoded()
{
    // A start would fail with its own message: the viewer is missing.
    const SideCommands commands{Launcher(QStringLiteral("/nonexistent/viewer"))};
    QCOMPARE(commands.listen(QString(), this, {}), std::optional<QString>(Messages::NothingToListen));
}

void SideCommandsTest::listenHandsTheFileOver_data()
{
    QTest::addColumn<QString>("noms");
    QTest::newRow("plain path") << QStringLiteral("/opt/EncodeurMP3/Mp3/chanson.mp3");
    QTest::newRow("blanks in the folder") << QStringLiteral("/home/moi/Mes Sons/EncodeurMP3/Mp3/chanson.mp3");
    // The name must arrive as one argument, unchanged; a shell in between would split or expand
    // it.
    QTest::newRow("shell characters") << QStringLiteral("/tmp/a'b;c $HOME `x` & d|e.mp3");
    QTest::newRow("accents") << QStringLiteral("/tmp/Musique/été à Noël.mp3");
}

void SideCommandsTest::listenHandsTheFileOver()
{
    QFETCH(QString, noms);
    const SideCommands commands{Launcher(Recorder)};
    QCOMPARE(commands.listen(noms, this, {}), std::nullopt);
    const QStringList record = waitForRecord();
    // Exactly two entries: the working folder "/" and the file as a single argument.
    QCOMPARE(record, QStringList({QStringLiteral("/"), noms}));
}

void SideCommandsTest::listenReportsAFailedStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("plainFile");  // program names a file made here, without execute bits
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing, by path") << QStringLiteral("/nonexistent/viewer") << false
                                      << Messages::ListenError + QStringLiteral("2");
    QTest::newRow("missing, looked up") << QStringLiteral("no-such-viewer-anywhere") << false
                                        << Messages::ListenError + QStringLiteral("2");
    // The number ending the message tells the cases apart: 2 when the program is missing, 13 when
    // it is there but may not be run.
    QTest::newRow("not executable") << QStringLiteral("viewer") << true
                                    << Messages::ListenError + QStringLiteral("13");
}

void SideCommandsTest::listenReportsAFailedStart()
{
    QFETCH(QString, program);
    QFETCH(bool, plainFile);
    QFETCH(QString, expected);
    // The row can only give a bare name: the data function runs before init makes the row's
    // folder.
    if (plainFile) {
        // Without any execute bit not even root may run it.
        program = scratch_->filePath(program);
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    const SideCommands commands{Launcher(program)};
    bool toldLater = false;
    QCOMPARE(commands.listen(QStringLiteral("/tmp/Mp3/chanson.mp3"), this, [&](const QString &) { toldLater = true; }),
             std::optional<QString>(expected));
    // Gives a late callback time to arrive. A failed start must be told once, by the returned
    // text.
    QTest::qWait(100);
    QVERIFY(!toldLater);
}

void SideCommandsTest::readmeHandsTheFileOver_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain folder") << QStringLiteral("EncodeurMP3");
    QTest::newRow("blanks in the folder") << QStringLiteral("Mes Programmes/Encodeur  MP3");
    QTest::newRow("leading and trailing blanks") << QStringLiteral(" Encodeur ");
}

void SideCommandsTest::readmeHandsTheFileOver()
{
    QFETCH(QString, folder);
    // The closing slash matters: the expected path is this text with the file name put straight
    // after it.
    const QString res = scratch_->filePath(folder) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(res));
    const SideCommands commands{Launcher(Recorder)};
    bool notShown = false;
    commands.readme(res, this, [&] { notShown = true; });
    const QStringList record = waitForRecord();
    QCOMPARE(record, QStringList({QStringLiteral("/"), res + QStringLiteral("lisez.moi")}));
    QTest::qWait(100);
    QVERIFY(!notShown);
}

void SideCommandsTest::throughTheDesktopsOpener_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("listenAtOnce");  // empty: nothing
    QTest::addColumn<bool>("noPlayerLater");
    QTest::addColumn<bool>("readmeNotShown");   // the program then shows it itself
    const QString noms = QStringLiteral("/tmp/Mp3/chanson.mp3");
    QTest::newRow("opens the file") << Opener::Opens << QString() << false << false;
    QTest::newRow("finds no program") << Opener::FindsNoProgram << QString() << true << true;
    QTest::newRow("missing") << Opener::Missing << Messages::ListenError + QStringLiteral("2") << false << true;
    // Given by its path, such a file ends in 13; looked up in PATH it is passed over, so the
    // result is the same 2 as for a missing one.
    QTest::newRow("not executable") << Opener::NotExecutable << Messages::ListenError + QStringLiteral("2") << false
                                    << true;
}

void SideCommandsTest::throughTheDesktopsOpener()
{
    QFETCH(Opener, opener);
    QFETCH(QString, listenAtOnce);
    QFETCH(bool, noPlayerLater);
    QFETCH(bool, readmeNotShown);
    setOpener(opener);
    const SideCommands commands;  // "xdg-open", looked up in PATH
    // An opener that finds no program still starts and writes its record; only its exit status, 3,
    // tells of the failure afterwards.
    const bool starts = opener == Opener::Opens || opener == Opener::FindsNoProgram;

    const QString noms = QStringLiteral("/tmp/Mes Sons/Mp3/chanson.mp3");
    QStringList later;
    const std::optional<QString> atOnce = commands.listen(noms, this, [&](const QString &text) { later << text; });
    QCOMPARE(atOnce.value_or(QString()), listenAtOnce);
    if (starts) {
        QCOMPARE(waitForRecord(), QStringList({QStringLiteral("/"), noms}));
        // Without this the next waitForRecord would return at once with the record of listen
        // instead of readme's.
        QFile::remove(record_);
    }
    if (noPlayerLater)
        QTRY_COMPARE(later, QStringList{QStringLiteral("Aucun lecteur n'a pu ouvrir ") + noms});
    // QTRY_COMPARE stops at the first match, so a second message, or one where none is due, would
    // only show after this further wait.
    QTest::qWait(100);
    QCOMPARE(later.size(), noPlayerLater ? 1 : 0);

    int notShown = 0;
    const QString res = scratch_->path() + QLatin1Char('/');
    // Unlike listen, readme reports a failed start through its callback too, so a missing opener
    // and one that exits with 3 both end in one call.
    commands.readme(res, this, [&] { ++notShown; });
    if (starts)
        QCOMPARE(waitForRecord(), QStringList({QStringLiteral("/"), res + QStringLiteral("lisez.moi")}));
    if (readmeNotShown)
        QTRY_COMPARE(notShown, 1);
    QTest::qWait(100);
    QCOMPARE(notShown, readmeNotShown ? 1 : 0);
}

void SideCommandsTest::startedViewersLeaveNoZombie()
{
    const SideCommands commands{Launcher(Recorder)};
    QCOMPARE(commands.listen(QStringLiteral("/tmp/Mp3/chanson.mp3"), this, {}), std::nullopt);
    // Waiting for each record proves that both viewers really ran; otherwise an empty zombie list
    // would prove nothing.
    QCOMPARE(waitForRecord().size(), 2);
    QFile::remove(record_);
    commands.readme(scratch_->path() + QLatin1Char('/'), this, {});
    QCOMPARE(waitForRecord().size(), 2);
    // Both viewers have ended; neither may stay behind as a zombie.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), 10000);
}

QTEST_GUILESS_MAIN(SideCommandsTest)
#include "tst_sidecommands.moc"
