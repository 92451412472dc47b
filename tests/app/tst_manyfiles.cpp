// Several files as one job: given at start, handed over by a later launch
// of the program, or waiting behind the running job. The encoders are the
// stub, which records every argument vector it is started with; one test
// runs the program itself twice, as the desktop would.

#include "filenames.h"
#include "pathidentity.h"
#include "form1.h"
#include "form2.h"
#include "programend.h"
#include "singleinstance.h"
#include "messages.h"
#include "optiontable.h"
#include "stalesocket.h"
#include "stubprogram.h"
#include "stubwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ArgumentVectors = QList<QStringList>;

// The MP3 files in a folder, by name.
QStringList mp3sIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestManyFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void launches_data();
    void launches();
    void progressQueueAndEscape();
    void theQueueFollowsTheJob();
    void closingDropsTheQueue();
    void aLaterLaunchHandsItsFilesOver();
    void aHandOverWaitsForTheDialog();
    void theProgramEndsWithItsMainWindow();

private:
    // {res}, {src} and {chemin} as the stub folder's.
    QString expand(QString text) const
    {
        const StubFolder &f = window_->folder;
        return text.replace(QStringLiteral("{res}"), f.res).replace(QStringLiteral("{src}"), f.src)
            .replace(QStringLiteral("{chemin}"), f.chemin);
    }
    QString text() const { return window_->text(); }
    // Starts the program itself from the sound folder, over the stub
    // (startStubProgram).
    std::unique_ptr<QProcess> startProgram(const QStringList &arguments);

    std::unique_ptr<StubWindow> window_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

void TestManyFiles::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestManyFiles::init()
{
    window_ = std::make_unique<StubWindow>();
}

void TestManyFiles::cleanup()
{
    for (const auto &program : programs_) {
        if (program->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
            program->waitForFinished(kLongWait);
        }
    }
    programs_.clear();
    window_.reset();
}

void TestManyFiles::launches_data()
{
    QTest::addColumn<int>("encoder");
    // Under the sound folder; "!name" is not made, "name/" is a folder.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("failing");  // inputs the stub fails
    QTest::addColumn<ArgumentVectors>("runs");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("mp3s");

    const QStringList blade{"{res}Bladenc/BladeEnc", "-128", "-prio=lower", "-quit"};
    const QString outdir = QStringLiteral("-outdir={chemin}");
    QTest::newRow("one file") << Option::BladeEnc << QStringList{"a.wav"} << ""
                              << ArgumentVectors{blade + QStringList{"{src}/a.wav", outdir}}
                              << "Encodage achevé en: {chemin}/a.mp3" << QStringList{"a.mp3"};
    // One file, turned away as a file of several would be.
    QTest::newRow("one file missing") << Option::BladeEnc << QStringList{"!absent.wav"} << "" << ArgumentVectors{}
                                      << "Encodage avorté (absent.wav : introuvable)" << QStringList{};
    QTest::newRow("one AIFF with Plugger") << Option::Plugger << QStringList{"b.aif"} << "" << ArgumentVectors{}
                                           << "Encodage avorté (b.aif : format non pris par Plugger)" << QStringList{};
    QTest::newRow("three files, one run") << Option::BladeEnc << QStringList{"a.wav", "b.aif", "c.flac"} << ""
                                          << ArgumentVectors{blade + QStringList{"{src}/a.wav", "{src}/b.aif",
                                                                                 "{src}/c.flac", outdir}}
                                          << "Encodage achevé en: {chemin} (3 fichiers MP3)"
                                          << QStringList{"a.mp3", "b.mp3", "c.mp3"};
    // As if chosen alone: copied without its blanks, shortened, encoded in the same run.
    QTest::newRow("one with a blank") << Option::BladeEnc << QStringList{"a.wav", "ma chanson.wav", "c.wav"} << ""
                                      << ArgumentVectors{blade + QStringList{"{src}/a.wav", "{chemin}/achanson.cor",
                                                                             "{src}/c.wav", outdir}}
                                      << "Encodage achevé en: {chemin} (3 fichiers MP3)"
                                      << QStringList{"a.mp3", "achanson.mp3", "c.mp3"};
    QTest::newRow("one missing among good ones")
        << Option::BladeEnc << QStringList{"a.wav", "!absent.wav", "c.wav"} << ""
        << ArgumentVectors{blade + QStringList{"{src}/a.wav", "{src}/c.wav", outdir}}
        << "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodé : absent.wav : introuvable)"
        << QStringList{"a.mp3", "c.mp3"};
    // Plugger takes one name: one run a file. No AIFF for it.
    QTest::newRow("a FLAC with Plugger")
        << Option::Plugger << QStringList{"a.wav", "piste.flac", "b.aif"} << ""
        << ArgumentVectors{{"{res}Plugger/Plugger", "-b", "128", "{src}/a.wav", "{chemin}/a.mp3"},
                           {"{res}Plugger/Plugger", "-b", "128", "{src}/piste.flac", "{chemin}/piste.mp3"}}
        << "Encodage achevé en: {chemin} (2 fichiers MP3 ; non encodé : b.aif : format non pris par Plugger)"
        << QStringList{"a.mp3", "piste.mp3"};
    QTest::newRow("L3Enc, one run a file")
        << Option::L3EncEmulation << QStringList{"a.wav", "enregistrement.wav"} << ""
        << ArgumentVectors{{"{res}Bladenc/BladeEnc", "{src}/a.wav", "{chemin}/a.mp3", "-br", "128000"},
                           {"{res}Bladenc/BladeEnc", "{src}/enregistrement.wav", "{chemin}/strement.mp3", "-br",
                            "128000"}}
        << "Encodage achevé en: {chemin} (2 fichiers MP3)" << QStringList{"a.mp3", "strement.mp3"};
    QTest::newRow("the first fails in the encoder")
        << Option::BladeEnc << QStringList{"a.wav", "b.wav"} << "a.wav"
        << ArgumentVectors{blade + QStringList{"{src}/a.wav", "{src}/b.wav", outdir}}
        << "Encodage achevé en: {chemin} (1 fichier MP3 ; non encodé : a.wav : fichier son illisible)"
        << QStringList{"b.mp3"};
    QTest::newRow("none encoded")
        << Option::BladeEnc << QStringList{"!absent.wav", "notes.txt", "album/"} << "" << ArgumentVectors{}
        << "Encodage avorté (absent.wav : introuvable ; notes.txt : pas un fichier son ; album : pas un fichier)"
        << QStringList{};
    // Encoded one after the other, the second would replace the first's MP3.
    QTest::newRow("two files, one MP3 name")
        << Option::BladeEnc << QStringList{"a.wav", "autre/a.wav"} << ""
        << ArgumentVectors{blade + QStringList{"{src}/a.wav", outdir}}
        << "Encodage achevé en: {chemin} (1 fichier MP3 ; non encodé : a.wav : même MP3 que {src}/a.wav)"
        << QStringList{"a.mp3"};
    QTest::newRow("one file twice") << Option::BladeEnc << QStringList{"a.wav", "./a.wav", "b.wav"} << ""
                                    << ArgumentVectors{blade + QStringList{"{src}/a.wav", "{src}/b.wav", outdir}}
                                    << "Encodage achevé en: {chemin} (2 fichiers MP3)" << QStringList{"a.mp3", "b.mp3"};
}

void TestManyFiles::launches()
{
    QFETCH(int, encoder);
    QFETCH(QStringList, files);
    QFETCH(QString, failing);
    QFETCH(ArgumentVectors, runs);
    QFETCH(QString, status);
    QFETCH(QStringList, mp3s);
    QStringList paths;
    for (QString file : files) {
        const bool made = !file.startsWith(QLatin1Char('!'));
        file.remove(QLatin1Char('!'));
        const QString path = window_->folder.src + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else if (made)
            StubFolder::write(path);
        paths << (file.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
    }
    setenv("STUB_FAIL", QFile::encodeName(failing).constData(), 1);
    window_->open({}, StubWindow::Wait::Exposed);
    window_->form->setOption(encoder, true);

    window_->form->openFiles(paths);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);

    const QList<QStringList> logged = window_->folder.runs();
    QCOMPARE(logged.size(), runs.size());
    for (int i = 0; i < runs.size(); ++i) {
        QStringList expected;
        for (const QString &argument : runs.at(i))
            expected << expand(argument);
        QCOMPARE(logged.at(i).mid(0, expected.size()), expected);
        // Nothing but these arguments: then come the stub's own records.
        QVERIFY(logged.at(i).value(expected.size()).startsWith(QStringLiteral("cwd=")));
    }
    QCOMPARE(text(), expand(status));
    const bool success = status.startsWith(Messages::EncodedIn);
    QCOMPARE(window_->form->command(Command::Ecouter)->isEnabled(), success);
    // "Ecouter " plays the first MP3 made.
    QCOMPARE(window_->form->state().noms, success ? window_->folder.chemin + QLatin1Char('/') + mp3s.first() : QString());
    QCOMPARE(mp3sIn(window_->folder.chemin), mp3s);
    for (const QString &path : paths) {
        if (!path.contains(QStringLiteral("absent")))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
}

// Text1 counts the files as "Tous les fichiers" does and tells how many
// wait; a file already in the job or waiting, however named, does not wait
// twice. Escape stops the job and empties the queue.
void TestManyFiles::progressQueueAndEscape()
{
    const QString src = window_->folder.src;
    QStringList job, more;
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        job << src + QLatin1Char('/') + QString::fromLatin1(name);
    for (const char *name : {"f.wav", "g.wav", "h.wav"})
        more << src + QLatin1Char('/') + QString::fromLatin1(name);
    for (const QString &file : job + more)
        StubFolder::write(file);
    QVERIFY(QFile::link(src + QStringLiteral("/a.wav"), src + QStringLiteral("/lien.wav")));
    setenv("STUB_EARLY", "2", 1);
    setenv("STUB_PROGRESS", "420", 1);
    setenv("STUB_WAIT_FILE", QFile::encodeName(window_->folder.root + QStringLiteral("/jamais")).constData(), 1);
    window_->open();
    window_->form->openFiles(job);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 2 fichiers sur 5, 42 %")), kLongWait);

    window_->form->openFiles(more);
    QCOMPARE(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 2 fichiers sur 5, 42 % (3 en attente)")));
    window_->form->openFiles({src + QStringLiteral("/lien.wav"), src + QStringLiteral("/./f.wav"),
                              src + QStringLiteral("//g.wav")});
    QCOMPARE(window_->form->waitingFiles(), 3);
    QCOMPARE(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 2 fichiers sur 5, 42 % (3 en attente)")));

    QTest::keyClick(window_->form.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), QStringLiteral("Encodage interrompu (2 fichiers MP3 dans %1)").arg(window_->folder.chemin));
    QCOMPARE(window_->form->waitingFiles(), 0);
    QVERIFY(!window_->form->command(Command::Ecouter)->isEnabled());
    QTest::qWait(300);
    QCOMPARE(window_->folder.runs().size(), 1);
    // What the encoder finished before the stop stays; every source stays.
    QCOMPARE(mp3sIn(window_->folder.chemin), (QStringList{"a.mp3", "b.mp3"}));
    for (const QString &file : job + more)
        QVERIFY(QFileInfo::exists(file));
}

// Files that came during a job make the next job, once it has ended; the
// session's end tells them all, and "Ecouter " plays the first MP3 made. The file the job is encoding
// does not wait, though the encoder reads its copy.
void TestManyFiles::theQueueFollowsTheJob()
{
    const QString src = window_->folder.src;
    for (const char *name : {"a b.wav", "b.wav", "c d.wav"})
        StubFolder::write(src + QLatin1Char('/') + QString::fromLatin1(name));
    const QString go = window_->folder.root + QStringLiteral("/go");
    setenv("STUB_PROGRESS", "100", 1);
    setenv("STUB_WAIT_FILE", QFile::encodeName(go).constData(), 1);
    window_->open();
    window_->form->openFiles({src + QStringLiteral("/a b.wav")});
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);
    window_->form->openFiles({src + QStringLiteral("/b.wav"), src + QStringLiteral("/a b.wav"), src + QStringLiteral("/c d.wav")});
    QCOMPARE(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 % (2 en attente)")));

    StubFolder::write(go);
    QTRY_COMPARE_WITH_TIMEOUT(window_->folder.runs().size(), 2, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(text(), Messages::EncodedIn + window_->folder.chemin + QStringLiteral(" (3 fichiers MP3)"));
    QCOMPARE(window_->form->state().noms, window_->folder.chemin + QStringLiteral("/ab.mp3"));
    const QStringList second = window_->folder.runs().at(1);
    QVERIFY(second.contains(src + QStringLiteral("/b.wav")));
    QVERIFY(second.contains(window_->folder.chemin + QStringLiteral("/cd.wav")));
    QVERIFY(!second.contains(window_->folder.chemin + QStringLiteral("/ab.wav")));
    QCOMPARE(mp3sIn(window_->folder.chemin), (QStringList{"ab.mp3", "b.mp3", "cd.mp3"}));
    QVERIFY(window_->form->command(Command::Ecouter)->isEnabled());
}

// The close box asks nothing: the job stops, the files waiting are dropped.
void TestManyFiles::closingDropsTheQueue()
{
    const QString src = window_->folder.src;
    StubFolder::write(src + QStringLiteral("/a.wav"));
    StubFolder::write(src + QStringLiteral("/b.wav"));
    setenv("STUB_PROGRESS", "100", 1);
    setenv("STUB_WAIT_FILE", QFile::encodeName(window_->folder.root + QStringLiteral("/jamais")).constData(), 1);
    window_->open();
    window_->form->openFiles({src + QStringLiteral("/a.wav")});
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::withHowToStop(QStringLiteral("Encodage en cours : 10 %")), kLongWait);
    window_->form->openFiles({src + QStringLiteral("/b.wav")});

    window_->form->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isVisible(), kLongWait);
    QTest::qWait(300);
    QCOMPARE(window_->folder.runs().size(), 1);
    QCOMPARE(mp3sIn(window_->folder.chemin), QStringList());
}

std::unique_ptr<QProcess> TestManyFiles::startProgram(const QStringList &arguments)
{
    return startStubProgram(window_->folder, QStringLiteral(PROGRAM_PATH), arguments, window_->folder.src);
}

// A second launch hands its files to the window already open and ends at
// once; the window encodes them after its job. A socket file left by a
// window that crashed is no window. Names that are not UTF-8 (the byte
// 0xE9 alone) are encoded, from the command line and handed over.
void TestManyFiles::aLaterLaunchHandsItsFilesOver()
{
    const QString src = window_->folder.src;
    const QString cafe = FileNames::decode("caf\xe9.wav");
    const QString ete = FileNames::decode("\xe9t\xe9 2.wav");
    for (const QString &name : {cafe, ete, QStringLiteral("b.wav")})
        StubFolder::write(src + QLatin1Char('/') + name);
    const QString run = window_->folder.root + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(run));
    QVERIFY(leaveStaleSocket(run + QStringLiteral("/encodeur-mp3.socket")));
    const QString go = window_->folder.root + QStringLiteral("/go");
    setenv("STUB_PROGRESS", "100", 1);
    setenv("STUB_WAIT_FILE", QFile::encodeName(go).constData(), 1);

    programs_.push_back(startProgram({cafe}));
    QProcess &first = *programs_.back();
    QVERIFY(first.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(window_->folder.runs().size(), 1, kLongWait);
    QVERIFY(window_->folder.runs().first().contains(src + QLatin1Char('/') + cafe));

    // The file the window is encoding is not taken twice.
    programs_.push_back(startProgram({ete, QStringLiteral("b.wav"), cafe}));
    QProcess &second = *programs_.back();
    QVERIFY(second.waitForFinished(kLongWait));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    StubFolder::write(go);
    QTRY_COMPARE_WITH_TIMEOUT(window_->folder.runs().size(), 2, kLongWait);
    const QString chemin = window_->folder.chemin;
    const QStringList handedOver = window_->folder.runs().at(1);
    QVERIFY(handedOver.contains(chemin + QLatin1Char('/') + FileNames::decode("\xe9t\xe9" "2.wav")));
    QVERIFY(handedOver.contains(src + QStringLiteral("/b.wav")));
    QVERIFY(!handedOver.contains(src + QLatin1Char('/') + cafe));
    for (const QByteArray &mp3 : {QByteArray("caf\xe9.mp3"), QByteArray("\xe9t\xe9" "2.mp3"), QByteArray("b.mp3")})
        QTRY_VERIFY_WITH_TIMEOUT(identityOf(chemin + QLatin1Char('/') + FileNames::decode(mp3)).size == 100,
                                 kLongWait);

    // A launch without files only shows the window, and ends.
    programs_.push_back(startProgram({}));
    QVERIFY(programs_.back()->waitForFinished(kLongWait));
    QCOMPARE(programs_.back()->exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(window_->folder.runs().size(), 2);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(kLongWait));
    QCOMPARE(first.exitCode(), 0);
    // Its copy went at closing; the sources stay.
    QCOMPARE(FileNames::kindOf(chemin + QLatin1Char('/') + FileNames::decode("\xe9t\xe9" "2.wav")),
             FileNames::Kind::Missing);
    for (const QString &name : {cafe, ete})
        QCOMPARE(FileNames::kindOf(src + QLatin1Char('/') + name), FileNames::Kind::Regular);
}

// A file handed over while "Ouvrir" shows its dialog waits for the answer:
// nothing runs under the dialog, which stays in front of the main window.
// Once it is answered (here, cancelled), the file is encoded.
void TestManyFiles::aHandOverWaitsForTheDialog()
{
    const QString file = window_->folder.src + QStringLiteral("/confie.wav");
    StubFolder::write(file);
    window_->open();
    bool checked = false;
    window_->dialog->whileOpen = [&] {
        // What the dialog is to the window system: a modal window of the program.
        QDialog modal(window_->form.get());
        modal.setModal(true);
        modal.show();
        QVERIFY(QTest::qWaitForWindowActive(&modal));
        window_->form->takeHandedOver({file});
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &modal);
        QCOMPARE(text(), Messages::waiting(1));
        QVERIFY(!window_->form->isBusy());
        QVERIFY(window_->folder.runs().isEmpty());
        checked = true;
    };
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QVERIFY(checked);
    QTRY_COMPARE_WITH_TIMEOUT(text(), Messages::EncodedIn + window_->folder.chemin + QStringLiteral("/confie.mp3"),
                              kLongWait);
    QCOMPARE(window_->folder.runs().size(), 1);
}

// The program ends when its main window closes, though the about window is
// still open, and gives up its lock: the next launch is the window.
void TestManyFiles::theProgramEndsWithItsMainWindow()
{
    const QString run = window_->folder.root + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SingleInstance instance(run);
    QCOMPARE(instance.claim({}), SingleInstance::Role::Window);
    window_->open();
    endWithMainWindow(*window_->form, instance);
    const QPointer<Form2> about = Form2::showAbout();
    QTimer::singleShot(0, window_->form.get(), [this, about] {
        QVERIFY(about && about->isVisible());
        window_->form->close();
    });
    // Had the program not ended, this would end the wait.
    QTimer::singleShot(kLongWait, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!instance.holdsLock());
    QCOMPARE(SingleInstance(run).claim({}), SingleInstance::Role::Window);
    if (about)
        about->close();
    QApplication::setQuitOnLastWindowClosed(true);
}

QTEST_MAIN(TestManyFiles)
#include "tst_manyfiles.moc"
