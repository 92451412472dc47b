#include "outputcopies.h"
#include "stubfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The entry itself, without following a link.
bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

class OutputCopiesTest : public ::testing::Test {
protected:
    OutputCopiesTest()
    {
        chemin = dir.path() + "/Mp3";
        outside = dir.path() + "/sons";
        QDir().mkpath(chemin);
        QDir().mkpath(outside);
        source = outside + "/source.wav";
        StubFolder::write(source, "the sound");
    }

    QTemporaryDir dir;
    QString chemin, outside, source;
};

TEST_F(OutputCopiesTest, ACopyIsListedBeforeItAppearsAndHasTheSourcesContent)
{
    OutputCopies copies(chemin);
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), "the sound");
    EXPECT_TRUE(copies.isCopy("chanson.wav"));
    EXPECT_TRUE(OutputCopies(chemin).isCopy("chanson.wav"));  // the list is on disk
    EXPECT_FALSE(copies.isCopy("autre.wav"));
    EXPECT_EQ(entries(chemin), QStringList({OutputCopies::listName(), "chanson.wav"}));
    EXPECT_EQ(StubFolder::read(source), "the sound");
}

TEST_F(OutputCopiesTest, AnEarlierCopyIsReplacedAndStaysACopy)
{
    OutputCopies copies(chemin);
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    StubFolder::write(source, "a longer, newer sound");
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), "a longer, newer sound");
    EXPECT_TRUE(copies.isCopy("chanson.wav"));
}

enum class Occupant { UserFile, LinkToFile, DanglingLink, Folder, ChangedCopy };

std::string occupantName(Occupant occupant)
{
    static const char *const names[] = {"userFile", "linkToFile", "danglingLink", "folder", "changedCopy"};
    return names[static_cast<int>(occupant)];
}

class Occupied : public OutputCopiesTest, public ::testing::WithParamInterface<Occupant> {};

TEST_P(Occupied, WhatTheProgramDidNotMakeIsNeverReplaced)
{
    const QString target = chemin + "/chanson.wav";
    const QString precious = outside + "/precious.wav";
    StubFolder::write(precious, "precious");
    switch (GetParam()) {
    case Occupant::UserFile: StubFolder::write(target, "user"); break;
    case Occupant::LinkToFile: ASSERT_TRUE(QFile::link(precious, target)); break;
    case Occupant::DanglingLink: ASSERT_TRUE(QFile::link(outside + "/absent.wav", target)); break;
    case Occupant::Folder: ASSERT_TRUE(QDir().mkdir(target)); break;
    case Occupant::ChangedCopy:
        // The program's copy, which the user has since rewritten.
        ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
        StubFolder::write(target, "rewritten by the user");
        break;
    }
    const QFileInfo before(target);
    const QByteArray content = StubFolder::read(target);

    EXPECT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Occupied);
    EXPECT_FALSE(OutputCopies(chemin).isCopy("chanson.wav"));
    EXPECT_TRUE(present(target));
    EXPECT_EQ(QFileInfo(target).isSymLink(), before.isSymLink());
    EXPECT_EQ(StubFolder::read(target), content);
    EXPECT_EQ(StubFolder::read(precious), "precious");
    EXPECT_FALSE(present(outside + "/absent.wav"));

    // Nor removed at close.
    OutputCopies(chemin).cleanUp(false);
    EXPECT_TRUE(present(target));
    EXPECT_EQ(StubFolder::read(target), content);
    EXPECT_EQ(StubFolder::read(precious), "precious");
}

INSTANTIATE_TEST_SUITE_P(Table, Occupied,
                         ::testing::Values(Occupant::UserFile, Occupant::LinkToFile, Occupant::DanglingLink,
                                           Occupant::Folder, Occupant::ChangedCopy),
                         [](const auto &info) { return occupantName(info.param); });

TEST_F(OutputCopiesTest, FailuresLeaveNothingBehind)
{
    OutputCopies copies(chemin);
    QDir().mkdir(outside + "/dossier.wav");
    mkfifo(QFile::encodeName(outside + "/tube.wav").constData(), 0600);
    for (const QString &bad : {outside + "/absent.wav", outside + "/dossier.wav", outside + "/tube.wav"})
        EXPECT_EQ(copies.make(bad, "chanson.wav"), OutputCopies::Result::Failed) << bad.toStdString();
    EXPECT_EQ(copies.make(source, ""), OutputCopies::Result::Failed);
    EXPECT_EQ(copies.make(source, "sous/chanson.wav"), OutputCopies::Result::Failed);
    EXPECT_EQ(OutputCopies(dir.path() + "/absent").make(source, "chanson.wav"), OutputCopies::Result::Failed);
    EXPECT_TRUE(entries(chemin).isEmpty());
}

// A copy is told how far it has got, and stops when asked, at any point,
// leaving nothing behind, and an earlier copy of the name as it was.
TEST_F(OutputCopiesTest, AStopAtAnyPointLeavesNothingBehind)
{
    QByteArray content(3 << 20, Qt::Uninitialized);  // three blocks
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i % 253);
    StubFolder::write(source, content);

    // Uninterrupted: told 0 first, the end last, each time further.
    QList<qint64> told;
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav",
                                         [&](qint64 copied, qint64 total) {
                                             EXPECT_EQ(total, content.size());
                                             told << copied;
                                             return true;
                                         }),
              OutputCopies::Result::Copied);
    ASSERT_GE(told.size(), 3);
    EXPECT_EQ(told.first(), 0);
    EXPECT_EQ(told.last(), content.size());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), content);

    // A stop at each of those points, replacing that copy and making a new one.
    const QStringList before = entries(chemin);
    for (qsizetype stopAt = 0; stopAt < told.size(); ++stopAt) {
        for (const QString &name : {QStringLiteral("chanson.wav"), QStringLiteral("autre.wav")}) {
            qsizetype calls = 0;
            EXPECT_EQ(OutputCopies(chemin).make(source, name, [&](qint64, qint64) { return calls++ < stopAt; }),
                      OutputCopies::Result::Stopped)
                << stopAt;
            EXPECT_EQ(entries(chemin), before) << stopAt;
            EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), content);
            EXPECT_TRUE(OutputCopies(chemin).isCopy("chanson.wav"));
            EXPECT_FALSE(OutputCopies(chemin).isCopy("autre.wav"));
        }
    }
    EXPECT_EQ(StubFolder::read(source), content);
}

// ---- the clean-up at close ------------------------------------------------------

TEST_F(OutputCopiesTest, CleanUpRemovesTheCopiesAndTemporaryFilesAndNothingElse)
{
    const QStringList copied = {"chanson.wav", "B.AIF", "achanson.cor", "tab\there.wav", "new\nline.cor",
                                "back\\slash.aiff", "été \U0001F3B5.wav", "-lead.wav"};
    OutputCopies copies(chemin);
    for (const QString &name : copied)
        ASSERT_EQ(copies.make(source, name), OutputCopies::Result::Copied) << name.toStdString();

    // What the user put there, whatever its kind, stays.
    const QStringList kept = {"garde.wav", "garde.mp3", "chanson.mp3", "mine.COR", ".cache.wav", "x.part",
                              ".encodage-.part", "encodage-1.part", ".encodage-dossier.part"};
    for (const QString &name : kept) {
        if (name == ".encodage-dossier.part")
            QDir().mkdir(chemin + "/" + name);
        else
            StubFolder::write(chemin + "/" + name, "user");
    }
    QDir().mkpath(chemin + "/sous");
    StubFolder::write(chemin + "/sous/dedans.wav");
    StubFolder::write(chemin + "/sous/.encodage-abc.part");
    ASSERT_TRUE(QFile::link(source, chemin + "/lien.wav"));
    ASSERT_TRUE(QFile::link(source, chemin + "/.encodage-lien.part"));
    // Temporary files: an encoder's and the program's own, left by a crash.
    StubFolder::write(chemin + "/.encodage-Ab12Cd.part", "half an mp3");
    StubFolder::write(chemin + "/.encodage-copie-Xy34Zw.part", "half a copy");

    OutputCopies(chemin).cleanUp(false);

    QStringList expected = kept;
    expected << "sous" << "lien.wav" << ".encodage-lien.part";
    expected.sort();
    QStringList remaining = entries(chemin);
    remaining.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_TRUE(QFileInfo::exists(chemin + "/sous/dedans.wav"));
    EXPECT_TRUE(QFileInfo::exists(chemin + "/sous/.encodage-abc.part"));
    EXPECT_EQ(StubFolder::read(source), "the sound");
}

TEST_F(OutputCopiesTest, TemporaryFilesStayWhileAnEncoderRuns)
{
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    StubFolder::write(chemin + "/.encodage-Ab12Cd.part", "being written");
    OutputCopies(chemin).cleanUp(true);
    EXPECT_EQ(entries(chemin), QStringList{".encodage-Ab12Cd.part"});
}

TEST_F(OutputCopiesTest, CopiesLeftByACrashGoAtTheNextClose)
{
    {
        OutputCopies session(chemin);
        ASSERT_EQ(session.make(source, "chanson.wav"), OutputCopies::Result::Copied);
        // The session ends without a clean-up.
    }
    StubFolder::write(outside + "/autre.wav", "another sound");
    OutputCopies next(chemin);
    ASSERT_EQ(next.make(outside + "/autre.wav", "autre.wav"), OutputCopies::Result::Copied);
    next.cleanUp(false);
    EXPECT_TRUE(entries(chemin).isEmpty());
}

TEST_F(OutputCopiesTest, ALinkedOutputFolderLosesOnlyTheCopies)
{
    // The output folder is a link to a folder of originals.
    const QString linked = dir.path() + "/Mp3-lien";
    ASSERT_TRUE(QFile::link(outside, linked));
    ASSERT_EQ(OutputCopies(linked).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    StubFolder::write(outside + "/original.wav", "original");
    OutputCopies(linked).cleanUp(false);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(StubFolder::read(source), "the sound");
    EXPECT_EQ(StubFolder::read(outside + "/original.wav"), "original");
    EXPECT_FALSE(present(outside + "/chanson.wav"));
}

TEST_F(OutputCopiesTest, AListThatIsNotTheProgramsOwnIsNeitherReadNorWrittenThrough)
{
    // A list that would name garde.wav as a copy, reached only through a
    // link standing at the list's name.
    ASSERT_EQ(OutputCopies(chemin).make(source, "garde.wav"), OutputCopies::Result::Copied);
    const QString forged = outside + "/forged";
    ASSERT_TRUE(QFile::rename(chemin + "/" + OutputCopies::listName(), forged));
    ASSERT_TRUE(QFile::link(forged, chemin + "/" + OutputCopies::listName()));
    const QByteArray forgedContent = StubFolder::read(forged);
    EXPECT_FALSE(OutputCopies(chemin).isCopy("garde.wav"));

    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(forged), forgedContent);
    EXPECT_FALSE(QFileInfo(chemin + "/" + OutputCopies::listName()).isSymLink());
    OutputCopies(chemin).cleanUp(false);
    EXPECT_EQ(entries(chemin), QStringList{"garde.wav"});
    EXPECT_EQ(StubFolder::read(forged), forgedContent);
}

TEST_F(OutputCopiesTest, NoFolderNoHarm)
{
    StubFolder::write(dir.path() + "/ici.wav");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    OutputCopies(QString()).cleanUp(false);
    OutputCopies(dir.path() + "/absent").cleanUp(false);
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/ici.wav"));
}

}  // namespace
