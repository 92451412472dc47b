#include "messages.h"
#include "sidecommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const QString Recorder = QStringLiteral(ARGRECORDER_PATH);

// The children of this process that have ended but were never waited for.
QStringList zombieChildren()
{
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
        if (fields.size() >= 2 && fields.at(0) == QLatin1String("Z") && fields.at(1) == self)
            zombies << entry;
    }
    return zombies;
}

}  // namespace

class SideCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void listenWithNothingEncoded();
    void listenHandsTheFileOver_data();
    void listenHandsTheFileOver();
    void listenReportsAFailedStart_data();
    void listenReportsAFailedStart();
    void readmeHandsTheFileOver_data();
    void readmeHandsTheFileOver();
    void readmeReportsAFailedStart_data();
    void readmeReportsAFailedStart();
    void startedViewersLeaveNoZombie();

private:
    // The recorder's working folder and arguments, once it has run.
    QStringList waitForRecord();

    std::unique_ptr<QTemporaryDir> scratch_;
    QString record_;
};

void SideCommandsTest::init()
{
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    record_ = scratch_->filePath(QStringLiteral("record"));
    qputenv("RECORD_TO", QFile::encodeName(record_));
}

QStringList SideCommandsTest::waitForRecord()
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), 10000); }();
    QFile file(record_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SideCommandsTest::listenWithNothingEncoded()
{
    // A start would fail with its own message: the viewer is missing.
    const SideCommands commands{Launcher(QStringLiteral("/nonexistent/viewer"))};
    QCOMPARE(commands.listen(QString()), std::optional<QString>(Messages::NothingToListen));
}

void SideCommandsTest::listenHandsTheFileOver_data()
{
    QTest::addColumn<QString>("noms");
    QTest::newRow("plain path") << QStringLiteral("/opt/EncodeurMP3/Mp3/chanson.mp3");
    QTest::newRow("blanks in the folder") << QStringLiteral("/home/moi/Mes Sons/EncodeurMP3/Mp3/chanson.mp3");
    QTest::newRow("shell characters") << QStringLiteral("/tmp/a'b;c $HOME `x` & d|e.mp3");
    QTest::newRow("accents") << QStringLiteral("/tmp/Musique/été à Noël.mp3");
}

void SideCommandsTest::listenHandsTheFileOver()
{
    QFETCH(QString, noms);
    const SideCommands commands{Launcher(Recorder)};
    QCOMPARE(commands.listen(noms), std::nullopt);
    const QStringList record = waitForRecord();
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
    QTest::newRow("not executable") << QStringLiteral("viewer") << true
                                    << Messages::ListenError + QStringLiteral("13");
}

void SideCommandsTest::listenReportsAFailedStart()
{
    QFETCH(QString, program);
    QFETCH(bool, plainFile);
    QFETCH(QString, expected);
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
    QCOMPARE(commands.listen(QStringLiteral("/tmp/Mp3/chanson.mp3")), std::optional<QString>(expected));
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
    const QString res = scratch_->filePath(folder) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(res));
    const SideCommands commands{Launcher(Recorder)};
    QCOMPARE(commands.readme(res), std::nullopt);
    const QStringList record = waitForRecord();
    QCOMPARE(record, QStringList({QStringLiteral("/"), res + QStringLiteral("lisez.moi")}));
}

void SideCommandsTest::readmeReportsAFailedStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing, by path") << QStringLiteral("/nonexistent/viewer") << QStringLiteral("Erreur N° 2");
    QTest::newRow("missing, looked up") << QStringLiteral("no-such-viewer-anywhere") << QStringLiteral("Erreur N° 2");
}

void SideCommandsTest::readmeReportsAFailedStart()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const SideCommands commands{Launcher(program)};
    QCOMPARE(commands.readme(scratch_->path() + QLatin1Char('/')), std::optional<QString>(expected));
}

void SideCommandsTest::startedViewersLeaveNoZombie()
{
    const SideCommands commands{Launcher(Recorder)};
    QCOMPARE(commands.listen(QStringLiteral("/tmp/Mp3/chanson.mp3")), std::nullopt);
    QCOMPARE(waitForRecord().size(), 2);
    QFile::remove(record_);
    QCOMPARE(commands.readme(scratch_->path() + QLatin1Char('/')), std::nullopt);
    QCOMPARE(waitForRecord().size(), 2);
    // Both viewers have ended; neither may stay behind as a zombie.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), 10000);
}

QTEST_GUILESS_MAIN(SideCommandsTest)
#include "tst_sidecommands.moc"
