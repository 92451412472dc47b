// Start-up (the defaults, res, chemin, the caption, the output folder) and
// shut-down (the clean-up of the output folder, by "Quitter" or the close
// box).

#include "form1.h"
#include "messages.h"
#include "optiontable.h"
#include "outputcopies.h"
#include "scripteddialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cmath>

namespace {

// Creates the file or empties an existing one, then writes four bytes; false if either step fails.
// The parent folder must already exist, because opening a file does not create it.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
}

// Hidden and system entries are listed too, so that nothing left behind escapes a comparison.
// Sorting by name is case-sensitive, and the contents of subfolders are not listed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

enum class CloseBy { Quitter, CloseBox, Programme };

}  // namespace

class TestForm1StartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startUp_data();
    void startUp();
    void secondStartLeavesTheFolderAlone();
    void centredOnTheScreen();
    void shutDownCleansTheOutputFolder_data();
    void shutDownCleansTheOutputFolder();
    void shutDownWithoutOutputFolderCloses();

private:
    // Shared by the start-up tests and deleted with its contents when the test object goes. Tests
    // that need a particular folder state make their own subfolder in it.
    QTemporaryDir root_;
};

void TestForm1StartUp::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    // A failure here stops the run before any test function, so the tests can rely on root_
    // without checking it again.
    QVERIFY(root_.isValid());
}

void TestForm1StartUp::startUp_data()
{
    QTest::addColumn<QString>("folder");    // the application folder, under the test's root
    QTest::addColumn<QString>("res");       // as expected, under the root
    QTest::addColumn<QString>("chemin");

    QTest::newRow("plain") << "Encodeur" << "Encodeur/" << "Encodeur/Mp3";
    QTest::newRow("blanks") << "Encodeur MP3 essai" << "Encodeur MP3 essai/" << "Encodeur MP3 essai/Mp3";
    QTest::newRow("accents") << "Musique éàü" << "Musique éàü/" << "Musique éàü/Mp3";
    // The folder is taken as it comes: one more "/" is appended all the same.
    QTest::newRow("trailing slash") << "Dossier/" << "Dossier//" << "Dossier//Mp3";
}

void TestForm1StartUp::startUp()
{
    QFETCH(QString, folder);
    QFETCH(QString, res);
    QFETCH(QString, chemin);
    const QString base = root_.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(base + folder));

    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(base + folder);

    QCOMPARE(form.text1()->toPlainText(), QStringLiteral("Les messages apparaîtront ici"));
    const JobState &state = form.state();
    QCOMPARE(state.res, base + res);
    QCOMPARE(state.chemin, base + chemin);
    // The blank at the start and the two before the bracket are part of the expected caption.
    QCOMPARE(form.windowTitle(), QStringLiteral(" Encodeur MP3  (Résultat en ") + base + chemin + QStringLiteral(")"));
    // Only the application folder was made above, so the Mp3 folder has to come from Form_Load.
    QVERIFY(QFileInfo(base + chemin).isDir());

    // The five defaults and nothing else.
    const QList<int> defaults = {9, 15, 20, 23, 26};
    // Options are numbered from 1. Checking all 27 also proves that the 22 others are off; the
    // number is printed when one is wrong.
    for (int n = 1; n <= 27; ++n)
        QVERIFY2(form.option(n)->isChecked() == defaults.contains(n), qPrintable(QString::number(n)));
    QVERIFY(!form.check(Check::Crc)->isChecked());
    QVERIFY(!form.check(Check::DeleteSource)->isChecked());

    // Nothing has been clicked yet, so these values follow from the defaults alone.
    const EncoderSettings settings = form.settings();
    QCOMPARE(settings.bitrateKbps, std::optional<int>(128));
    QVERIFY(settings.encoder == EncoderKind::BladeEnc);
    QVERIFY(settings.priority == Priority::Lower);
    QVERIFY(settings.fileCount == FileCount::OneFile);
    QVERIFY(settings.channels == Channels::Stereo);

    // The other nine members stay empty; "Ecouter " is usable.
    for (const QString *member : {&state.nom, &state.nom1, &state.dil, &state.freq, &state.criq, &state.prio,
                                  &state.monster, &state.noms, &state.freqf})
        QVERIFY(member->isEmpty());
    QVERIFY(form.command(Command::Ecouter)->isEnabled());
}

// The Mp3 folder is filled before Form_Load runs. Start-up must accept an existing folder, still
// show the welcome text, and remove or add nothing, not even a .wav.
void TestForm1StartUp::secondStartLeavesTheFolderAlone()
{
    const QString folder = root_.filePath(QStringLiteral("Deuxieme"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Mp3")));
    QVERIFY(touch(folder + QStringLiteral("/Mp3/chanson.mp3")));
    QVERIFY(touch(folder + QStringLiteral("/Mp3/chanson.wav")));

    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(folder);
    QCOMPARE(entries(folder + QStringLiteral("/Mp3")), QStringList({"chanson.mp3", "chanson.wav"}));
    QCOMPARE(form.text1()->toPlainText(), Messages::Welcome);
}

void TestForm1StartUp::centredOnTheScreen()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(root_.path());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = form.frameGeometry().size();
    // Rounds down, also below zero, where integer division would round towards zero: a window 201
    // pixels wider than the screen gives -100.5, so -101 and not -100.
    const QPoint expected(screen.x() + static_cast<int>(std::floor((screen.width() - outer.width()) / 2.0)),
                          screen.y() + static_cast<int>(std::floor((screen.height() - outer.height()) / 2.0)));
    QCOMPARE(form.frameGeometry().topLeft(), expected);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Once shown, the window may have gained a frame from the window system, so a couple of pixels
    // of difference are accepted.
    QVERIFY((form.frameGeometry().center() - screen.center()).manhattanLength() <= 2);
}

void TestForm1StartUp::shutDownCleansTheOutputFolder_data()
{
    QTest::addColumn<CloseBy>("closeBy");
    QTest::newRow("Quitter") << CloseBy::Quitter;
    QTest::newRow("close box") << CloseBy::CloseBox;
    QTest::newRow("closed by the program") << CloseBy::Programme;
}

// Makes one copy before Form_Load and one after it, adds ordinary files, then closes the window in
// the way the row asks. Both copies must go and all the rest must stay, whichever way was used.
void TestForm1StartUp::shutDownCleansTheOutputFolder()
{
    QFETCH(CloseBy, closeBy);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    // A copy left by an earlier session that crashed.
    const QString source = folder.filePath(QStringLiteral("voisin.wav"));
    QVERIFY(touch(source));
    const QString chemin = folder.filePath(QStringLiteral("Mp3"));
    QVERIFY(QDir().mkdir(chemin));
    QCOMPARE(OutputCopies(chemin).make(source, QStringLiteral("ancienne.cor")), OutputCopies::Result::Copied);

    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(folder.path());
    // Confirms that the form uses the very folder the copies are put in; otherwise the checks
    // after closing would prove nothing.
    QCOMPARE(form.state().chemin, chemin);
    QCOMPARE(OutputCopies(chemin).make(source, QStringLiteral("copie.wav")), OutputCopies::Result::Copied);
    // What the user put there stays, sounds included.
    for (const char *name : {"a.wav", "B.AIF", "c.aiff", "d.COR", "garde.mp3", "garde.txt"})
        QVERIFY(touch(chemin + QLatin1Char('/') + QString::fromLatin1(name)));
    QVERIFY(QDir().mkdir(chemin + QStringLiteral("/sous")));
    QVERIFY(touch(chemin + QStringLiteral("/sous/dedans.wav")));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    switch (closeBy) {
    case CloseBy::Quitter:
        QTest::mouseClick(form.command(Command::Quitter), Qt::LeftButton);
        break;
    case CloseBy::CloseBox: {
        // What the window system sends when its close box is pressed.
        QCloseEvent event;
        // The event goes to the native window, not to the widget, so it takes the window system's
        // route. That window exists only because the form has been shown.
        QCoreApplication::sendEvent(form.windowHandle(), &event);
        break;
    }
    case CloseBy::Programme:
        QVERIFY(form.close());
        break;
    }
    QVERIFY(!form.isVisible());
    // Neither ancienne.cor nor copie.wav is left, while a.wav and d.COR are: the extension alone
    // must not decide what is deleted. "B.AIF" comes first because capitals sort before small
    // letters.
    QCOMPARE(entries(chemin), QStringList({"B.AIF", "a.wav", "c.aiff", "d.COR", "garde.mp3", "garde.txt", "sous"}));
    QVERIFY(QFileInfo::exists(chemin + QStringLiteral("/sous/dedans.wav")));
    QVERIFY(QFileInfo::exists(source));
}

void TestForm1StartUp::shutDownWithoutOutputFolderCloses()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(folder.path());
    // Has to follow Form_Load, which would otherwise create the folder again.
    QVERIFY(QDir(form.state().chemin).removeRecursively());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.command(Command::Quitter), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Closing must not bring the missing folder back either.
    QVERIFY(!QFileInfo::exists(form.state().chemin));
}

QTEST_MAIN(TestForm1StartUp)
#include "tst_form1startup.moc"
