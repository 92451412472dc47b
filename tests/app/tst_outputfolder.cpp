// The output folder: created at start-up, cleaned of sound-file copies at
// shut-down.

#include "outputfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Entry { File, Folder, LinkToFileOutside, LinkToFolderOutside, DanglingLink, FileInSubfolder };

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("data") == 4;
}

// The entry itself, without following a link.
bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

}  // namespace

class TestOutputFolder : public QObject {
    Q_OBJECT

private slots:
    void cleanUpRemovesOnlyCopies_data();
    void cleanUpRemovesOnlyCopies();
    void cleanUpOfMissingFolderIsQuiet();
    void cleanUpWithoutFolderTouchesNothing();
    void createMakesOneLevel();
    void createLeavesExistingFolderAlone();
    void createWithMissingParentIsQuiet();
};

void TestOutputFolder::cleanUpRemovesOnlyCopies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Entry>("kind");
    QTest::addColumn<bool>("survives");

    QTest::newRow("wav") << "chanson.wav" << Entry::File << false;
    QTest::newRow("WAV in capitals") << "MaChanson.WAV" << Entry::File << false;
    QTest::newRow("aif mixed case") << "Mix.Aif" << Entry::File << false;
    QTest::newRow("aiff") << "morceau.AIFF" << Entry::File << false;
    QTest::newRow("cor") << "onlongue.cor" << Entry::File << false;
    QTest::newRow("COR") << "ONLONGUE.COR" << Entry::File << false;
    QTest::newRow("name with blank") << "ma chanson.wav" << Entry::File << false;
    QTest::newRow("name beginning with a dot") << ".cache.wav" << Entry::File << false;
    QTest::newRow("mp3 kept") << "chanson.mp3" << Entry::File << true;
    QTest::newRow("MP3 kept") << "CHANSON.MP3" << Entry::File << true;
    QTest::newRow("wave kept") << "chanson.wave" << Entry::File << true;
    QTest::newRow("aifc kept") << "chanson.aifc" << Entry::File << true;
    QTest::newRow("wav inside the name kept") << "chanson.wav.mp3" << Entry::File << true;
    QTest::newRow("no dot kept") << "wav" << Entry::File << true;
    QTest::newRow("folder named like a copy kept") << "dossier.wav" << Entry::Folder << true;
    QTest::newRow("copy in a sub-folder kept") << "sous/dedans.wav" << Entry::FileInSubfolder << true;
    QTest::newRow("link to a file outside: link removed") << "lien.wav" << Entry::LinkToFileOutside << false;
    QTest::newRow("link to a folder outside: link removed") << "lien.cor" << Entry::LinkToFolderOutside << false;
    QTest::newRow("dangling link removed") << "perdu.aif" << Entry::DanglingLink << false;
    QTest::newRow("link named mp3 kept") << "lien.mp3" << Entry::LinkToFileOutside << true;
}

void TestOutputFolder::cleanUpRemovesOnlyCopies()
{
    QFETCH(QString, name);
    QFETCH(Entry, kind);
    QFETCH(bool, survives);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
    const QString outside = root.filePath(QStringLiteral("dehors"));
    QVERIFY(QDir().mkpath(chemin));
    QVERIFY(QDir().mkpath(outside));
    const QString outsideFile = outside + QStringLiteral("/original.wav");
    QVERIFY(touch(outsideFile));
    QVERIFY(touch(chemin + QStringLiteral("/resultat.mp3")));

    const QString path = chemin + QLatin1Char('/') + name;
    switch (kind) {
    case Entry::File:
        QVERIFY(touch(path));
        break;
    case Entry::Folder:
        QVERIFY(QDir().mkdir(path));
        QVERIFY(touch(path + QStringLiteral("/dedans.mp3")));
        break;
    case Entry::FileInSubfolder:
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
        QVERIFY(QFile::link(root.filePath(QStringLiteral("absent.wav")), path));
        break;
    }
    QVERIFY(present(path));

    OutputFolder::cleanUp(chemin);

    QCOMPARE(present(path), survives);
    // Nothing outside the folder goes, whatever pointed to it.
    QVERIFY(QFileInfo::exists(outsideFile));
    QVERIFY(QFileInfo(outside).isDir());
    QVERIFY(QFileInfo::exists(chemin + QStringLiteral("/resultat.mp3")));
    QVERIFY(QFileInfo(chemin).isDir());
}

void TestOutputFolder::cleanUpOfMissingFolderIsQuiet()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Mp3"));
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
    QVERIFY(QDir::setCurrent(root.path()));
    OutputFolder::cleanUp(QString());
    QDir::setCurrent(previous);
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("ici.wav"))));
}

void TestOutputFolder::createMakesOneLevel()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString chemin = root.filePath(QStringLiteral("Encodeur avec blanc/Mp3"));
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
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("absent"))));
}

QTEST_GUILESS_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
