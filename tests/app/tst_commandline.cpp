// The program's own command line, run as a terminal would: --help and
// --version answer on standard output, and a word that looks like an
// option and names no file is a usage error, all without a display. A
// launch that must open its window without one says so in French and ends
// with status 1: its files are not taken.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutAWindow_data();
    void answersWithoutAWindow();
    void helpAgreesWithTheManualPage();
    void withoutADisplayNothingIsSaidDone_data();
    void withoutADisplayNothingIsSaidDone();

private:
    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the program with `arguments` from `folder`, without a display
    // unless `display` names one.
    static Outcome run(const QStringList &arguments, const QString &folder, const QString &display = QString());
};

TestCommandLine::Outcome TestCommandLine::run(const QStringList &arguments, const QString &folder,
                                              const QString &display)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    // A runtime folder of its own: no window of another test answers.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    Outcome outcome;
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = program.exitCode();
    outcome.out = QString::fromUtf8(program.readAllStandardOutput());
    outcome.err = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

void TestCommandLine::answersWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // how standard output begins
    QTest::addColumn<QString>("err");  // all of standard error

    const QString help = QStringLiteral("Utilisation :\n  encodeur-mp3 [--] [FICHIER…]\n");
    const QString version = QStringLiteral("encodeur-mp3 (Encodeur MP3) " ENCODEUR_VERSION "\nQt ");
    const auto unknown = [](const QString &word) {
        return QStringLiteral("encodeur-mp3 : option « %1 » inconnue\n"
                              "Essayez « encodeur-mp3 --help » pour la liste des options.\n")
            .arg(word);
    };
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QString();
    QTest::newRow("--help after a file") << QStringList{"chanson.wav", "--help"} << 0 << help << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("an unknown option") << QStringList{"-x"} << 2 << QString() << unknown("-x");
    QTest::newRow("a misspelt long option") << QStringList{"--aide"} << 2 << QString() << unknown("--aide");
    QTest::newRow("a lone dash") << QStringList{"-"} << 2 << QString() << unknown("-");
    QTest::newRow("an unknown option after a file")
        << QStringList{"chanson.wav", "-x"} << 2 << QString() << unknown("-x");
    // Qt is given no option: these would have opened a window offscreen.
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << QString() << unknown("-platform");
    QTest::newRow("the first word decides") << QStringList{"-x", "--help"} << 2 << QString() << unknown("-x");
}

void TestCommandLine::answersWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Outcome outcome = run(arguments, folder.path());
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(outcome.out.startsWith(out), qPrintable(outcome.out));
    if (out.isEmpty())
        QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.err, err);
}

// Every option --help lists is explained in the manual page, which the
// help names.
void TestCommandLine::helpAgreesWithTheManualPage()
{
    QTemporaryDir folder;
    const Outcome outcome = run({QStringLiteral("--help")}, folder.path());
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.out.contains(QStringLiteral("man encodeur-mp3\n")));
    QFile page(QStringLiteral(SOURCE_DIR "/man/encodeur-mp3.1.in"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // "  -h, --help  affiche cette aide": every spelling of the option.
    static const QRegularExpression optionLine(QStringLiteral("^  (-[^\\s,]+(?:, -[^\\s,]+)*)"),
                                               QRegularExpression::MultilineOption);
    QStringList listed;
    for (auto match = optionLine.globalMatch(outcome.out); match.hasNext();)
        listed.append(match.next().captured(1).split(QStringLiteral(", ")));
    QVERIFY2(listed.contains(QStringLiteral("-h")), qPrintable(outcome.out));
    QVERIFY2(listed.contains(QStringLiteral("--version")), qPrintable(outcome.out));
    // Each set in bold where the page explains it: ".B --version" or
    // ".BR -h \", \" --help".
    for (const QString &option : listed) {
        const QRegularExpression explained(QStringLiteral("^\\.BR? (?:.* )?") + QRegularExpression::escape(option)
                                               + QStringLiteral("(?: |$)"),
                                           QRegularExpression::MultilineOption);
        QVERIFY2(explained.match(source).hasMatch(), qPrintable(option));
    }
}

void TestCommandLine::withoutADisplayNothingIsSaidDone_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display named") << QString();
    QTest::newRow("a display out of reach") << QStringLiteral(":97");
}

void TestCommandLine::withoutADisplayNothingIsSaidDone()
{
    QFETCH(QString, display);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile sound(folder.filePath(QStringLiteral("chanson.wav")));
    QVERIFY(sound.open(QIODevice::WriteOnly));
    sound.close();
    const Outcome outcome = run({QStringLiteral("chanson.wav")}, folder.path(), display);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.endsWith(QStringLiteral("encodeur-mp3 : aucun affichage n'est disponible, la fenêtre ne peut "
                                                 "pas s'ouvrir ; rien n'a été encodé.\n")),
             qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
