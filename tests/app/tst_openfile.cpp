// A file to encode without "Ouvrir": given on the program's command line
// (what the desktop's "Open with" runs), or dropped onto the window. Both
// take the path of a file chosen in the dialog, with the options as they
// stand. The encoders are the stub.

#include "form1.h"
#include "messages.h"
#include "optiontable.h"
#include "filenames.h"
#include "pathidentity.h"
#include "stubprogram.h"
#include "stubwindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <csignal>

namespace {

// What a drag carries.
enum class Carries { File, TwoFiles, Folder, WebAddress, TextOnly };

struct DropOutcome {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

}  // namespace

class TestOpenFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aDroppedSoundIsEncoded_data();
    void aDroppedSoundIsEncoded();
    void otherDropsAreRefused_data();
    void otherDropsAreRefused();
    void aDropOfSeveralFilesIsOneJob();
    void nothingIsTakenDuringAJob();
    void theCommandLinesFileIsEncodedAtStart_data();
    void theCommandLinesFileIsEncodedAtStart();
    void aSignalToEndClosesLikeTheCloseBox_data();
    void aSignalToEndClosesLikeTheCloseBox();

private:
    void openWindow();
    // Starts the program itself, in an application folder whose encoders
    // are the stub, from the sound folder, with `arguments` (their bytes:
    // startStubProgram).
    void startProgram(const QStringList &arguments);
    // Drags `data` onto the window at `where` (window coordinates) and
    // drops it there, as the window system would.
    DropOutcome drop(QMimeData *data, QPoint where, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);
    QPoint centreOf(QWidget *widget) const { return widget->mapTo(window_->form.get(), widget->rect().center()); }
    QString text() const { return window_->text(); }

    std::unique_ptr<StubWindow> window_;
    std::unique_ptr<QProcess> program_;  // the program started with a file
};

void TestOpenFile::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestOpenFile::init()
{
    window_ = std::make_unique<StubWindow>();
}

void TestOpenFile::cleanup()
{
    if (program_ && program_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(program_->processId()), SIGTERM);
        program_->waitForFinished(kLongWait);
    }
    program_.reset();
    window_.reset();
}

void TestOpenFile::openWindow()
{
    window_->open({}, StubWindow::Wait::Exposed);
}

DropOutcome TestOpenFile::drop(QMimeData *data, QPoint where, Qt::DropActions actions)
{
    DropOutcome outcome;
    QWindow *window = window_->form->windowHandle();
    QDragEnterEvent enter(where, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    outcome.enterAccepted = enter.isAccepted();
    if (outcome.enterAccepted) {
        QDropEvent dropped(where, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        outcome.dropAccepted = dropped.isAccepted();
        outcome.action = dropped.dropAction();
    } else {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
    }
    return outcome;
}

void TestOpenFile::aDroppedSoundIsEncoded_data()
{
    QTest::addColumn<QString>("name");     // under the sound folder
    QTest::addColumn<int>("encoder");
    QTest::addColumn<QString>("target");   // where it is dropped
    QTest::addColumn<QString>("noms");     // in the output folder
    QTest::newRow("WAV onto the options") << "chanson.wav" << 15 << "Frame1" << "chanson.mp3";
    // Onto the message box: the window's, not text to insert.
    QTest::newRow("AIFF onto Text1") << "CHANSON.AIFF" << 15 << "Text1" << "CHANSON.mp3";
    QTest::newRow("FLAC onto Ouvrir") << "piste.flac" << 15 << "Command1" << "piste.mp3";
    QTest::newRow("Opus with Plugger") << "piste.opus" << 27 << "Frame3" << "piste.mp3";
    // A blank in the path: copied, shortened, as "Ouvrir" does.
    QTest::newRow("blanks in the name") << "Mes Sons/ma chanson.wav" << 16 << "Form1" << "achanson.mp3";
}

void TestOpenFile::aDroppedSoundIsEncoded()
{
    QFETCH(QString, name);
    QFETCH(int, encoder);
    QFETCH(QString, target);
    QFETCH(QString, noms);
    const QString file = window_->folder.src + QLatin1Char('/') + name;
    StubFolder::write(file);
    openWindow();
    window_->form->setOption(encoder, true);
    window_->form->setStatus(QStringLiteral("avant"));

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    QWidget *onto = target == QLatin1String("Form1") ? window_->form.get() : window_->form->findChild<QWidget *>(target);
    QVERIFY(onto != nullptr);
    const DropOutcome outcome = drop(data, target == QLatin1String("Form1") ? QPoint(3, 3) : centreOf(onto));
    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.dropAccepted);
    // Taken as a copy: the sender keeps its file.
    QCOMPARE(outcome.action, Qt::CopyAction);

    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::EncodedIn + window_->folder.chemin + QLatin1Char('/') + noms, kLongWait);
    QVERIFY(!window_->form->isBusy());
    QCOMPARE(window_->folder.runs().size(), 1);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(QDir::currentPath(), QFileInfo(file).absolutePath());
    QVERIFY(window_->form->command(Command::Ecouter)->isEnabled());
    delete data;
}

void TestOpenFile::otherDropsAreRefused_data()
{
    QTest::addColumn<Carries>("carries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("encoder");
    QTest::addColumn<bool>("copyOffered");
    // Several files, none of them a sound the dialog would offer.
    QTest::newRow("two files, no sound") << Carries::TwoFiles << "notes.txt" << 15 << true;
    QTest::newRow("a folder") << Carries::Folder << "album.wav" << 15 << true;
    QTest::newRow("a web address") << Carries::WebAddress << "a.wav" << 15 << true;
    QTest::newRow("text") << Carries::TextOnly << "a.wav" << 15 << true;
    QTest::newRow("not a sound") << Carries::File << "notes.txt" << 15 << true;
    QTest::newRow("AIFF with Plugger") << Carries::File << "b.aif" << 27 << true;
    QTest::newRow("a file since gone") << Carries::File << "parti.wav" << 15 << true;
    // A sender that only offers to move its file never loses it here.
    QTest::newRow("move only") << Carries::File << "a.wav" << 15 << false;
}

void TestOpenFile::otherDropsAreRefused()
{
    QFETCH(Carries, carries);
    QFETCH(QString, name);
    QFETCH(int, encoder);
    QFETCH(bool, copyOffered);
    const QString file = window_->folder.src + QLatin1Char('/') + name;
    if (carries == Carries::Folder)
        QVERIFY(QDir().mkpath(file));
    else if (name != QLatin1String("parti.wav"))
        StubFolder::write(file);
    StubFolder::write(window_->folder.src + QStringLiteral("/autre.txt"));
    openWindow();
    window_->form->setOption(encoder, true);
    window_->form->setStatus(QStringLiteral("avant"));

    QMimeData data;
    switch (carries) {
    case Carries::File:
    case Carries::Folder:
        data.setUrls({QUrl::fromLocalFile(file)});
        break;
    case Carries::TwoFiles:
        data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(window_->folder.src + QStringLiteral("/autre.txt"))});
        break;
    case Carries::WebAddress:
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.wav"))});
        break;
    case Carries::TextOnly:
        data.setText(file);
        break;
    }
    for (QWidget *onto : {static_cast<QWidget *>(window_->form->frame(1)), static_cast<QWidget *>(window_->form->text1())}) {
        const DropOutcome outcome = drop(&data, centreOf(onto), copyOffered ? Qt::CopyAction | Qt::MoveAction
                                                                            : Qt::MoveAction);
        QVERIFY(!outcome.enterAccepted);
    }
    // A drop that comes without its drag is refused just the same.
    QDropEvent dropped(centreOf(window_->form->frame(1)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_->form.get(), &dropped);
    QVERIFY(!dropped.isAccepted());
    QTest::qWait(50);
    QCOMPARE(text(), QStringLiteral("avant"));
    QVERIFY(!window_->form->isBusy());
    QVERIFY(window_->folder.runs().isEmpty());
}

// The files a drop carries make one job, with the options as set; those
// the dialog would not offer are named with their reasons, a web address is
// no file of this computer.
void TestOpenFile::aDropOfSeveralFilesIsOneJob()
{
    const QString src = window_->folder.src;
    for (const char *name : {"a.wav", "notes.txt", "b.flac"})
        StubFolder::write(src + QLatin1Char('/') + QString::fromLatin1(name));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/album")));
    openWindow();
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(src + QStringLiteral("/a.wav")), QUrl::fromLocalFile(src + QStringLiteral("/notes.txt")),
                   QUrl(QStringLiteral("https://example.org/c.wav")), QUrl::fromLocalFile(src + QStringLiteral("/album")),
                   QUrl::fromLocalFile(src + QStringLiteral("/b.flac"))});
    const DropOutcome outcome = drop(data, centreOf(window_->form->frame(1)));
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.action, Qt::CopyAction);

    QTRY_VERIFY_WITH_TIMEOUT(text().startsWith(Messages::EncodedIn), kLongWait);
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin
                         + QStringLiteral(" (2 fichiers MP3 ; non encodés : notes.txt : pas un fichier son ; album : pas un "
                                          "fichier)"));
    const QList<QStringList> runs = window_->folder.runs();
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().contains(src + QStringLiteral("/a.wav")));
    QVERIFY(runs.first().contains(src + QStringLiteral("/b.flac")));
    QVERIFY(QFileInfo::exists(window_->folder.chemin + QStringLiteral("/b.mp3")));
    delete data;
}

void TestOpenFile::nothingIsTakenDuringAJob()
{
    const QString first = window_->folder.src + QStringLiteral("/premier.wav");
    const QString second = window_->folder.src + QStringLiteral("/second.wav");
    StubFolder::write(first);
    StubFolder::write(second);
    setenv("STUB_PROGRESS", "100", 1);
    setenv("STUB_WAIT_FILE", QFile::encodeName(window_->folder.root + QStringLiteral("/go")).constData(), 1);
    openWindow();
    window_->form->openFile(first);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(second)});
    const DropOutcome outcome = drop(&data, centreOf(window_->form->frame(1)));
    QVERIFY(!outcome.enterAccepted);
    window_->form->openFile(second);  // a file as "Ouvrir" would give it
    QCOMPARE(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")));

    StubFolder::write(window_->folder.root + QStringLiteral("/go"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin + QStringLiteral("/premier.mp3"));
    QCOMPARE(window_->folder.runs().size(), 1);
    QVERIFY(!QFileInfo::exists(window_->folder.chemin + QStringLiteral("/second.mp3")));
}

void TestOpenFile::theCommandLinesFileIsEncodedAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");  // {src} is the sound folder
    QTest::addColumn<QString>("chosen");         // the file the job takes, under {src}
    QTest::addColumn<QString>("input");          // what the encoder is handed
    QTest::addColumn<QString>("noms");
    QTest::newRow("relative to the current folder") << QStringList{"chanson.wav"} << "chanson.wav"
                                                    << "{src}/chanson.wav" << "chanson.mp3";
    // A blank in the path: copied into the output folder, as "Ouvrir" does.
    QTest::newRow("with a folder and a blank") << QStringList{"./Mes Sons/ma chanson.wav"}
                                               << "Mes Sons/ma chanson.wav" << "{chemin}/achanson.cor"
                                               << "achanson.mp3";
    QTest::newRow("a file URI") << QStringList{"file://{src}/Mes%20Sons/%C3%A9t%C3%A9.flac"} << "Mes Sons/été.flac"
                                << "{chemin}/été.flac" << "été.mp3";
    QTest::newRow("after --") << QStringList{"--", "-moins.wav"} << "-moins.wav" << "{src}/-moins.wav"
                              << "-moins.mp3";
    // A file that exists is a file, whatever its name.
    QTest::newRow("named like an option") << QStringList{"-x.wav"} << "-x.wav" << "{src}/-x.wav" << "-x.mp3";
    // The byte 0xE9 alone (a Latin-1 "é"), as it is, or in a file URI.
    const QString cafe = FileNames::decode("caf\xe9.wav");
    QTest::newRow("a name that is not UTF-8") << QStringList{cafe} << cafe << "{src}/" + cafe
                                              << FileNames::decode("caf\xe9.mp3");
    QTest::newRow("a file URI of such a name") << QStringList{"file://{src}/caf%E9.wav"} << cafe << "{src}/" + cafe
                                               << FileNames::decode("caf\xe9.mp3");
}

void TestOpenFile::theCommandLinesFileIsEncodedAtStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, chosen);
    QFETCH(QString, input);
    QFETCH(QString, noms);
    input.replace(QStringLiteral("{src}"), window_->folder.src).replace(QStringLiteral("{chemin}"), window_->folder.chemin);
    const QString file = window_->folder.src + QLatin1Char('/') + chosen;
    StubFolder::write(file);
    StubFolder::write(window_->folder.src + QStringLiteral("/autre.wav"));
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{src}"), window_->folder.src);
    startProgram(arguments);
    QProcess &started = *program_;

    // Encoded at once, with the start-up options (BladeEnc, 128 kbit/s, Basse).
    const QString mp3 = window_->folder.chemin + QLatin1Char('/') + noms;
    QTRY_VERIFY_WITH_TIMEOUT(identityOf(mp3).size == 100, kLongWait);
    QCOMPARE(started.state(), QProcess::Running);
    const QList<QStringList> runs = window_->folder.runs();
    QCOMPARE(runs.size(), 1);
    const QStringList run = runs.first();
    QCOMPARE(run.value(0), window_->folder.res + QStringLiteral("Bladenc/BladeEnc"));
    QVERIFY(run.contains(QStringLiteral("-128")));
    QVERIFY(run.contains(QStringLiteral("-prio=lower")));
    QVERIFY2(run.contains(input), qPrintable(run.join(QLatin1Char('|'))));
    // The encoder runs in the file's folder.
    QVERIFY(run.contains(QStringLiteral("cwd=") + QFileInfo(file).absolutePath()));
    QVERIFY(!QFileInfo::exists(window_->folder.chemin + QStringLiteral("/autre.mp3")));
}

void TestOpenFile::startProgram(const QStringList &arguments)
{
    program_ = startStubProgram(window_->folder, QStringLiteral(PROGRAM_PATH), arguments, window_->folder.src);
    QVERIFY(program_->waitForStarted());
}

void TestOpenFile::aSignalToEndClosesLikeTheCloseBox_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM: the session ends") << int(SIGTERM);
    QTest::newRow("SIGINT: Ctrl+C in its terminal") << int(SIGINT);
    QTest::newRow("SIGHUP: its terminal closed") << int(SIGHUP);
}

// Asked to end by a signal during a job on a file whose path holds a blank
// (so a copy of it stands in the output folder): the encoder is stopped,
// the copy is cleaned up, the source stays, and the program ends by itself.
void TestOpenFile::aSignalToEndClosesLikeTheCloseBox()
{
    QFETCH(int, signalNumber);
    const QString file = window_->folder.src + QStringLiteral("/ma chanson.wav");
    StubFolder::write(file);
    // The stub waits for a file that never comes: only a stop ends it.
    setenv("STUB_WAIT_FILE", QFile::encodeName(window_->folder.root + QStringLiteral("/jamais")).constData(), 1);
    startProgram({file});
    QProcess &started = *program_;
    const auto outputFiles = [this] {
        return QDir(window_->folder.chemin, QString(), QDir::Name, QDir::Files | QDir::Hidden).entryList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(window_->folder.runs().size() == 1, kLongWait);
    QVERIFY2(!outputFiles().isEmpty(), "no copy in the output folder");

    ::kill(static_cast<pid_t>(started.processId()), signalNumber);
    QVERIFY(started.waitForFinished(kLongWait));
    QCOMPARE(started.exitStatus(), QProcess::NormalExit);
    QCOMPARE(started.exitCode(), 0);
    QCOMPARE(outputFiles(), QStringList());
    QVERIFY(QFileInfo::exists(file));
    // No encoder left running with nobody to read it.
    const QString stub = QFileInfo(window_->folder.res + QStringLiteral("Bladenc/BladeEnc")).canonicalFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes)
        QVERIFY2(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != stub, "the encoder still runs");
}

QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"
