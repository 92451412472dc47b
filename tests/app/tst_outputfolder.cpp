// The output folder: created at start-up, cleaned at shut-down of the
// copies the program made there, and of nothing else.

#include "lockholder.h"
#include "outputcopies.h"
#include "outputfolder.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a row places in the output folder before the clean-up; the switch in the test builds it.
enum class Entry { File, Folder, LinkToFileOutside, LinkToFolderOutside, DanglingLink, FileInSubfolder };

// Creates or empties the file and reports success only if all four bytes were accepted. The parent
// folder must exist, since open() does not create it.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("data") == 4;
}

// The entry itself, without following a link.
bool present(const QString &path)
{
    // exists() follows a link and is false when its target is missing. For the dangling
    // "perdu.aif" only isSymLink() tells that the entry is still there.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

}  // namespace

// Every test works in a temporary folder of its own and hands cleanUp() or create() a path;
// neither returns a result that is checked, so the tests judge by what is on disk afterwards.
class TestOutputFolder : public QObject {
    Q_OBJECT

private slots:
    void cleanUpKeepsWhatTheUserPutThere_data();
    void cleanUpKeepsWhatTheUserPutThere();
    void cleanUpOfMissingFolderIsQuiet();
    void cleanUpWithoutFolderTouchesNothing();
    void cleanUpLooksAtNoOtherProcess_data();
    void cleanUpLooksAtNoOtherProcess();
    void createMakesOneLevel();
    void createLeavesExistingFolderAlone();
    void createWithMissingParentIsQuiet();
};

void TestOutputFolder::cleanUpKeepsWhatTheUserPutThere_data()
{
    // The name is relative to the output folder and may contain a sub-folder, as in
    // "sous/dedans.wav".
    QTest::addColumn<QString>("name");
    QTest::addColumn<Entry>("kind");

    // Sounds of every kind the copies have, whatever their case.
    QTest::newRow("wav") << "chanson.wav" << Entry::File;
    QTest::newRow("WAV in capitals") << "MaChanson.WAV" << Entry::File;
    QTest::newRow("aif mixed case") << "Mix.Aif" << Entry::File;
    QTest::newRow("aiff") << "morceau.AIFF" << Entry::File;
    QTest::newRow("cor") << "onlongue.cor" << Entry::File;
    QTest::newRow("name with blank") << "ma chanson.wav" << Entry::File;
    QTest::newRow("name beginning with a dot") << ".cache.wav" << Entry::File;
    QTest::newRow("mp3") << "chanson.mp3" << Entry::File;
    QTest::newRow("folder named like a copy") << "dossier.wav" << Entry::Folder;
    QTest::newRow("copy in a sub-folder") << "sous/dedans.wav" << Entry::FileInSubfolder;
    QTest::newRow("link to a file outside") << "lien.wav" << Entry::LinkToFileOutside;
    QTest::newRow("link to a folder outside") << "lien.cor" << Entry::LinkToFolderOutside;
    QTest::newRow("dangling link") << "perdu.aif" << Entry::DanglingLink;
}

void TestOutputFolder::cleanUpKeepsWhatTheUserPutThere()
{
    QFETCH(QString, name);
    QFETCH(Entry, kind);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
    const QString outside = root.filePath(QStringLiteral("dehors"));
    QVERIFY(QDir().mkpath(chemin));
    QVERIFY(QDir().mkpath(outside));
    const QString outsideFile = outside + QStringLiteral("/original.wav");
    // Serves twice: as the target of the link in one row, and in each row as the source of the
    // program's own copy.
    QVERIFY(touch(outsideFile));
    QVERIFY(touch(chemin + QStringLiteral("/resultat.mp3")));

    const QString path = chemin + QLatin1Char('/') + name;
    switch (kind) {
    case Entry::File:
        QVERIFY(touch(path));
        break;
    case Entry::Folder:
        QVERIFY(QDir().mkdir(path));
        // Gives the folder some content, so it is not an empty one that happens to be named like a
        // sound.
        QVERIFY(touch(path + QStringLiteral("/dedans.mp3")));
        break;
    case Entry::FileInSubfolder:
        // Creates the "sous" level first, without which touch() could not open the file.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(touch(path));
        break;
    case Entry::LinkToFileOutside:
        QVERIFY(QFile::link(outsideFile, path));
        break;
    case Entry::LinkToFolderOutside:
        QVERIFY(QFile::link(outside, path));
        break;
    case Entry::DanglingLink:
        // The target is never created, so the link dangles from the start.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("absent.wav")), path));
        break;
    }
    // Tells a failed set-up from an entry lost in the clean-up.
    QVERIFY(present(path));
    // Beside it, a copy the program made.
    QCOMPARE(OutputCopies(chemin).make(outsideFile, QStringLiteral("copie.cor")), OutputCopies::Result::Copied);

    // The extension cannot decide what goes: in the row "cor", onlongue.cor must stay while
    // copie.cor goes. The OutputCopies that made the copy was a temporary, and cleanUp() is given
    // nothing but the path.
    OutputFolder::cleanUp(chemin);

    QVERIFY(present(path));
    QVERIFY(!present(chemin + QStringLiteral("/copie.cor")));
    // Nothing outside the folder goes, whatever pointed to it.
    QVERIFY(QFileInfo::exists(outsideFile));
    // Matters for the row whose link leads to this folder: following the link would reach the
    // files in it.
    QVERIFY(QFileInfo(outside).isDir());
    QVERIFY(QFileInfo::exists(chemin + QStringLiteral("/resultat.mp3")));
    QVERIFY(QFileInfo(chemin).isDir());
}

void TestOutputFolder::cleanUpOfMissingFolderIsQuiet()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
    // Must neither fail nor create the folder it was asked to clean.
    OutputFolder::cleanUp(chemin);
    QVERIFY(!QFileInfo::exists(chemin));
}

void TestOutputFolder::cleanUpWithoutFolderTouchesNothing()
{
    // Before start-up there is no output folder; the current folder must
    // not be taken for it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(touch(root.filePath(QStringLiteral("ici.wav"))));
    const QString previous = QDir::currentPath();
    // QDir takes an empty path for the current folder, so the test makes its own folder current,
    // with a sound in it that would be missed.
    QVERIFY(QDir::setCurrent(root.path()));
    OutputFolder::cleanUp(QString());
    // Restored before the check, because a failing QVERIFY leaves the function at once and the
    // process would stay in a folder about to be removed.
    QDir::setCurrent(previous);
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("ici.wav"))));
}

void TestOutputFolder::cleanUpLooksAtNoOtherProcess_data()
{
    QTest::addColumn<QString>("program");
    // Linux keeps only 15 characters of a process name in comm; a longer name here would never
    // match in the wait below.
    QTest::newRow("BladeEnc") << QStringLiteral("BladeEnc");
    QTest::newRow("Plugger") << QStringLiteral("Plugger");
}

void TestOutputFolder::cleanUpLooksAtNoOtherProcess()
{
    // A program named like an encoder runs elsewhere on the machine, for
    // another folder: a leftover nobody holds goes, one in use stays.
    QFETCH(QString, program);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
    QVERIFY(QDir().mkpath(chemin));
    const QString named = root.filePath(program);
    // The kernel names a process after the file it was started from, so sleep started through this
    // link shows up as the encoder.
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), named));
    QProcess elsewhere;
    // Ten minutes outlast the test, which ends the process itself; if a check fails earlier, the
    // destructor of QProcess kills it.
    elsewhere.start(named, {QStringLiteral("600")});
    QVERIFY(elsewhere.waitForStarted());
    const QString comm = QStringLiteral("/proc/%1/comm").arg(elsewhere.processId());
    // The file is opened anew at each try, and trimmed() drops the newline that ends comm.
    QTRY_VERIFY([&] {
        QFile file(comm);
        return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == program.toUtf8();
    }());

    const QString leftover = chemin + QStringLiteral("/.encodage-Ab12Cd.part");
    const QString inUse = chemin + QStringLiteral("/.encodage-Ef34Gh.part");
    QVERIFY(touch(leftover));
    QVERIFY(touch(inUse));
    // Held until the end of the function, so the lock is in force during the clean-up. Both files
    // have the same content and the same form of name; the lock is what sets them apart.
    LockHolder encoder(inUse, LockHolder::Kind::Exclusive);
    QVERIFY2(encoder.held(), "flock(1) from util-linux is needed");

    OutputFolder::cleanUp(chemin);
    QVERIFY(!present(leftover));
    QVERIFY(present(inUse));
    elsewhere.kill();
    // Waits for the killed process to end before its QProcess is destroyed.
    elsewhere.waitForFinished();
}

void TestOutputFolder::createMakesOneLevel()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Encodeur avec blanc/Mp3"));
    // The parent is made by the test, so create() has only the last level, "Mp3", to add.
    QVERIFY(QDir().mkdir(root.filePath(QStringLiteral("Encodeur avec blanc"))));
    OutputFolder::create(chemin);
    QVERIFY(QFileInfo(chemin).isDir());
}

void TestOutputFolder::createLeavesExistingFolderAlone()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
    QVERIFY(QDir().mkdir(chemin));
    QVERIFY(touch(chemin + QStringLiteral("/garde.wav")));
    // Preparing a folder that is already there must not clean it.
    OutputFolder::create(chemin);
    QVERIFY(QFileInfo::exists(chemin + QStringLiteral("/garde.wav")));
}

void TestOutputFolder::createWithMissingParentIsQuiet()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("absent/Mp3"));
    OutputFolder::create(chemin);
    QVERIFY(!QFileInfo::exists(chemin));
    // Checks the parent as well: creating the whole path, as mkpath() does, would leave "absent"
    // behind.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("absent"))));
}

// Files and processes need no window, so the test runs without a display.
QTEST_GUILESS_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
