/*
 * Exercises OutputCopies, which places copies of sound files in the output folder and removes them
 * at close. make() goes through a temporary file and records the copy in a list kept in that
 * folder; isCopy() and cleanUp() compare the recorded identity with the file now at the name.
 * Tests often build a new OutputCopies for a call, so that the answer comes from the disk and not
 * from an object's memory. They change the folder between calls, or during make() through its
 * progress callback, then check what stayed. Later groups add locks held elsewhere, concurrent
 * windows and another user's files.
 */
#include "filelock.h"
#include "pathidentity.h"
#include "lockholder.h"
#include "outputcopies.h"
#include "stubfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// System is needed for dangling links and FIFOs, and Hidden for the dotted temporary names;
// without them a leftover could go unnoticed in the checks that the folder is empty.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The entry itself, without following a link.
bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The source lies outside the output folder, so that a test can tell a clean-up that stays within
// chemin from one that reaches the original.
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

// The copies list's line for a file, as the clean-up reads it; without the
// status-change time, as lists were written before it was recorded.
QByteArray listLine(const QString &name, const FileIdentity &id, bool withChangeTime = true)
{
    // Fields are separated by tabs, the name last: device 1, inode 2, size 9, times 30 and 40 give
    // "1 2 9 30 40 chanson.wav", or "1 2 9 30 chanson.wav" without the change time. The name is
    // written without any escaping, so this helper suits plain names; a newline in one would split
    // the entry.
    QByteArray line = QByteArray::number(id.device) + '\t' + QByteArray::number(id.inode) + '\t'
        + QByteArray::number(id.size) + '\t' + QByteArray::number(id.modifiedNs) + '\t';
    if (withChangeTime)
        line += QByteArray::number(id.changedNs) + '\t';
    return line + QFile::encodeName(name) + '\n';
}

// This pattern is wider than what the clean-up removes: it also matches ".encodage-.part", folders
// and links, so an empty result means that nothing of the kind is left.
QStringList temporaryFiles(const QString &folder)
{
    return entries(folder).filter(QRegularExpression("^\\.encodage-.*\\.part$"));
}

TEST_F(OutputCopiesTest, ACopyIsListedBeforeItAppearsAndHasTheSourcesContent)
{
    OutputCopies copies(chemin);
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), "the sound");
    EXPECT_TRUE(copies.isCopy("chanson.wav"));
    // A new object has no memory of the call above, so this holds only if make() wrote the entry
    // out.
    EXPECT_TRUE(OutputCopies(chemin).isCopy("chanson.wav"));  // the list is on disk
    EXPECT_FALSE(copies.isCopy("autre.wav"));
    EXPECT_EQ(entries(chemin), QStringList({OutputCopies::listName(), "chanson.wav"}));
    EXPECT_EQ(StubFolder::read(source), "the sound");
}

TEST_F(OutputCopiesTest, AnEarlierCopyIsReplacedAndStaysACopy)
{
    OutputCopies copies(chemin);
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    // The new content has another length, so a copy left from the first call would show in the
    // comparison below.
    StubFolder::write(source, "a longer, newer sound");
    ASSERT_EQ(copies.make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(chemin + "/chanson.wav"), "a longer, newer sound");
    EXPECT_TRUE(copies.isCopy("chanson.wav"));
}

enum class Occupant { UserFile, LinkToFile, DanglingLink, Folder, ChangedCopy };

// The enumerator's value is the index, so the names must stay in the order of the enum and a new
// enumerator needs its name here, or the read goes past the end. GoogleTest wants such names
// unique and made of letters, digits or underscores.
std::string occupantName(Occupant occupant)
{
    static const char *const names[] = {"userFile", "linkToFile", "danglingLink", "folder", "changedCopy"};
    return names[static_cast<int>(occupant)];
}

class Occupied : public OutputCopiesTest, public ::testing::WithParamInterface<Occupant> {};

// Puts something at the copy's name first, then asks for a copy there. In each case make() must
// answer Occupied, isCopy() must deny the name, and neither make() nor cleanUp() may alter what
// stands there or what a link points to.
TEST_P(Occupied, WhatTheProgramDidNotMakeIsNeverReplaced)
{
    const QString target = chemin + "/chanson.wav";
    const QString precious = outside + "/precious.wav";
    StubFolder::write(precious, "precious");
    switch (GetParam()) {
    case Occupant::UserFile: StubFolder::write(target, "user"); break;
    case Occupant::LinkToFile: ASSERT_TRUE(QFile::link(precious, target)); break;
    // An existence test that follows links finds nothing here, and a plain write would create
    // absent.wav in the other folder; the check for that file further down catches it.
    case Occupant::DanglingLink: ASSERT_TRUE(QFile::link(outside + "/absent.wav", target)); break;
    case Occupant::Folder: ASSERT_TRUE(QDir().mkdir(target)); break;
    case Occupant::ChangedCopy:
        // The program's copy, which the user has since rewritten.
        ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
        // The file goes from 9 bytes to 21, so it no longer matches the identity recorded for the
        // copy, although the list still holds its name.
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
    OutputCopies(chemin).cleanUp();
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
    // Opening a FIFO for reading normally blocks until a writer comes. There is none here, so a
    // make() that opened it that way would hang instead of failing.
    mkfifo(QFile::encodeName(outside + "/tube.wav").constData(), 0600);
    for (const QString &bad : {outside + "/absent.wav", outside + "/dossier.wav", outside + "/tube.wav"})
        EXPECT_EQ(copies.make(bad, "chanson.wav"), OutputCopies::Result::Failed) << bad.toStdString();
    EXPECT_EQ(copies.make(source, ""), OutputCopies::Result::Failed);
    // The name must be a plain entry of the output folder, neither empty nor a path into a
    // subfolder.
    EXPECT_EQ(copies.make(source, "sous/chanson.wav"), OutputCopies::Result::Failed);
    EXPECT_EQ(OutputCopies(dir.path() + "/absent").make(source, "chanson.wav"), OutputCopies::Result::Failed);
    // Not even the copies list may remain when no copy was made.
    EXPECT_TRUE(entries(chemin).isEmpty());
}

// A copy is told how far it has got, and stops when asked, at any point,
// leaving nothing behind, and an earlier copy of the name as it was.
TEST_F(OutputCopiesTest, AStopAtAnyPointLeavesNothingBehind)
{
    QByteArray content(3 << 20, Qt::Uninitialized);  // three blocks
    // The period of 253 does not divide a block of 1048576 bytes: the blocks start with 0, 144 and
    // 35. They therefore differ, and a block lost, repeated or out of place shows in the
    // comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i % 253);
    StubFolder::write(source, content);

    // Uninterrupted: told 0 first, the end last, each time further.
    QList<qint64> told;
    // The callback's return value decides whether the copy goes on: true continues, false ends
    // make() with Stopped.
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
    // The callback agrees stopAt times and then refuses. With 0 it refuses the very first report;
    // with the last value it refuses the report that says all bytes are copied, which shows that
    // this report comes before the copy is put in place and can still prevent it.
    for (qsizetype stopAt = 0; stopAt < told.size(); ++stopAt) {
        for (const QString &name : {QStringLiteral("chanson.wav"), QStringLiteral("autre.wav")}) {
            qsizetype calls = 0;
            EXPECT_EQ(OutputCopies(chemin).make(source, name, [&](qint64, qint64) { return calls++ < stopAt; }),
                      OutputCopies::Result::Stopped)
                << stopAt;
            // The earlier listing holds the copies list and chanson.wav, so a temporary file or an
            // autre.wav left by the stop would make a difference.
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
    // The tab, newline and backslash matter because the list separates its fields with tabs and
    // its entries with newlines: such names have to come back from it exactly, or their copies
    // would stay behind.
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
    // The clean-up stays at the top level: the file in this subfolder has a temporary file's name
    // and is still kept.
    QDir().mkpath(chemin + "/sous");
    StubFolder::write(chemin + "/sous/dedans.wav");
    StubFolder::write(chemin + "/sous/.encodage-abc.part");
    ASSERT_TRUE(QFile::link(source, chemin + "/lien.wav"));
    // A link is not a temporary file even under a matching name; neither the link nor the source
    // it points to may go.
    ASSERT_TRUE(QFile::link(source, chemin + "/.encodage-lien.part"));
    // Temporary files: an encoder's and the program's own, left by a crash.
    StubFolder::write(chemin + "/.encodage-Ab12Cd.part", "half an mp3");
    StubFolder::write(chemin + "/.encodage-copie-Xy34Zw.part", "half a copy");

    OutputCopies(chemin).cleanUp();

    // The copies list is not expected either: once its copies are gone it is removed too.
    QStringList expected = kept;
    expected << "sous" << "lien.wav" << ".encodage-lien.part";
    // Both lists get the same sort, as the order QDir gives need not be that of
    // QStringList::sort().
    expected.sort();
    QStringList remaining = entries(chemin);
    remaining.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_TRUE(QFileInfo::exists(chemin + "/sous/dedans.wav"));
    EXPECT_TRUE(QFileInfo::exists(chemin + "/sous/.encodage-abc.part"));
    EXPECT_EQ(StubFolder::read(source), "the sound");
}


TEST_F(OutputCopiesTest, CopiesLeftByACrashGoAtTheNextClose)
{
    {
        // The object's destructor removes nothing, so leaving this scope without cleanUp() stands
        // for a crash.
        OutputCopies session(chemin);
        ASSERT_EQ(session.make(source, "chanson.wav"), OutputCopies::Result::Copied);
        // The session ends without a clean-up.
    }
    StubFolder::write(outside + "/autre.wav", "another sound");
    OutputCopies next(chemin);
    // This has to add to the list found on disk. If it began a new one, the entry for chanson.wav
    // would be lost and that copy would stay for good.
    ASSERT_EQ(next.make(outside + "/autre.wav", "autre.wav"), OutputCopies::Result::Copied);
    next.cleanUp();
    EXPECT_TRUE(entries(chemin).isEmpty());
}

TEST_F(OutputCopiesTest, ALinkedOutputFolderLosesOnlyTheCopies)
{
    // The output folder is a link to a folder of originals.
    const QString linked = dir.path() + "/Mp3-lien";
    ASSERT_TRUE(QFile::link(outside, linked));
    // Through the link, the copy lands in the same folder as its source, so the clean-up works
    // right beside the originals and has the list alone to tell them apart.
    ASSERT_EQ(OutputCopies(linked).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    StubFolder::write(outside + "/original.wav", "original");
    OutputCopies(linked).cleanUp();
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
    // The entry itself stays true, since garde.wav is not touched. What disqualifies it is that
    // the list is now reached through a link.
    ASSERT_TRUE(QFile::rename(chemin + "/" + OutputCopies::listName(), forged));
    ASSERT_TRUE(QFile::link(forged, chemin + "/" + OutputCopies::listName()));
    const QByteArray forgedContent = StubFolder::read(forged);
    EXPECT_FALSE(OutputCopies(chemin).isCopy("garde.wav"));

    // The new list takes the place of the link instead of being written through it, so the file
    // the link pointed to keeps its content.
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    EXPECT_EQ(StubFolder::read(forged), forgedContent);
    EXPECT_FALSE(QFileInfo(chemin + "/" + OutputCopies::listName()).isSymLink());
    OutputCopies(chemin).cleanUp();
    // The new list names chanson.wav alone. That copy and the list go; garde.wav, known only to
    // the old list, is left as a user's file.
    EXPECT_EQ(entries(chemin), QStringList{"garde.wav"});
    EXPECT_EQ(StubFolder::read(forged), forgedContent);
}

// ---- what appears at the copy's name while the copy runs ------------------------

enum class Meanwhile { NewFile, NewLink, EarlierCopyReplaced, EarlierCopyRewritten };

// Indexed by the enumerator's value, as occupantName() is: keep the order of the enum.
std::string meanwhileName(Meanwhile meanwhile)
{
    static const char *const names[] = {"newFile", "newLink", "earlierCopyReplaced", "earlierCopyRewritten"};
    return names[static_cast<int>(meanwhile)];
}

class AppearsMeanwhile : public OutputCopiesTest, public ::testing::WithParamInterface<Meanwhile> {};

// make() finds the name free, or held by its own earlier copy, when it starts; the callback then
// changes that in the middle of the copy. The result must be Occupied, which takes a second look
// at the name when the finished copy is about to be placed.
TEST_P(AppearsMeanwhile, StaysAndTheCopyIsNotPlaced)
{
    const Meanwhile meanwhile = GetParam();
    const QString target = chemin + "/chanson.wav";
    const QString precious = outside + "/precious.wav";
    StubFolder::write(precious, "precious");
    if (meanwhile == Meanwhile::EarlierCopyReplaced || meanwhile == Meanwhile::EarlierCopyRewritten) {
        StubFolder::write(source, "an earlier sound");
        ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    }
    StubFolder::write(source, QByteArray(3 << 20, 's'));  // a few blocks

    // The user acts while the copy runs.
    bool acted = false;
    const auto userActs = [&](qint64 copied, qint64) {
        // The first report, of 0 bytes, is let pass so that copying is under way; acted keeps the
        // change to a single time.
        if (copied > 0 && !acted) {
            acted = true;
            switch (meanwhile) {
            case Meanwhile::NewFile: StubFolder::write(target, "the user's own"); break;
            case Meanwhile::NewLink: QFile::link(precious, target); break;
            case Meanwhile::EarlierCopyReplaced:
                QFile::remove(target);
                StubFolder::write(target, "the user's own");
                break;
            case Meanwhile::EarlierCopyRewritten: StubFolder::write(target, "the user's own"); break;
            }
        }
        return true;
    };
    EXPECT_EQ(OutputCopies(chemin).make(source, "chanson.wav", userActs), OutputCopies::Result::Occupied);
    // Without this the test could pass although nothing had happened during the copy.
    ASSERT_TRUE(acted);

    // Run twice, before and after the clean-up, because the file has to survive both the refused
    // placement and the close.
    const auto userThingStays = [&] {
        if (meanwhile == Meanwhile::NewLink)
            EXPECT_TRUE(QFileInfo(target).isSymLink());
        else
            EXPECT_EQ(StubFolder::read(target), "the user's own");
        EXPECT_EQ(StubFolder::read(precious), "precious");
        EXPECT_FALSE(OutputCopies(chemin).isCopy("chanson.wav"));
        EXPECT_TRUE(temporaryFiles(chemin).isEmpty());
    };
    userThingStays();
    // Nor is it removed at close.
    OutputCopies(chemin).cleanUp();
    userThingStays();
    EXPECT_EQ(entries(chemin), QStringList{"chanson.wav"});
}

INSTANTIATE_TEST_SUITE_P(Table, AppearsMeanwhile,
                         ::testing::Values(Meanwhile::NewFile, Meanwhile::NewLink, Meanwhile::EarlierCopyReplaced,
                                           Meanwhile::EarlierCopyRewritten),
                         [](const auto &info) { return meanwhileName(info.param); });

// ---- a list that names a file which is not the copy ---------------------------

enum class Forgery { WithoutChangeTime, EarlierCopysChangeTime, IncompleteEntry };

// Indexed by the enumerator's value: keep the order of the enum.
std::string forgeryName(Forgery forgery)
{
    static const char *const names[] = {"withoutChangeTime", "earlierCopysChangeTime", "incompleteEntry"};
    return names[static_cast<int>(forgery)];
}

class EditedList : public OutputCopiesTest, public ::testing::WithParamInterface<Forgery> {};

// The file at the name matches the list in everything a program can set, so the status-change time
// has to make the difference. Each case spoils that one field, and the entry must then count for
// nothing.
TEST_P(EditedList, NeverRemovesTheUsersFile)
{
    // A copy stood at the name once. The user removed it and put there a file
    // of the same content and modification time (cp -p, touch -r), which the
    // list names with its true device, inode, size and modification time.
    const QString target = chemin + "/chanson.wav";
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    const FileIdentity copy = identityOf(target);
    ASSERT_TRUE(QFile::remove(target));
    StubFolder::write(target, "the sound");
    // The access time is left alone. The modification time is split into seconds and the rest:
    // 5000000123 ns becomes 5 s and 123 ns.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {copy.modifiedNs / 1000000000, static_cast<long>(copy.modifiedNs % 1000000000)}};
    // This sets the modification time, but the system stamps the status-change time itself at this
    // very call, so it cannot be carried over from the copy.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    // Read after utimensat(), so that it holds the file's final times; the cases below then alter
    // what the list says, not the file.
    FileIdentity user = identityOf(target);
    ASSERT_EQ(user.size, copy.size);
    ASSERT_EQ(user.modifiedNs, copy.modifiedNs);

    switch (GetParam()) {
    case Forgery::WithoutChangeTime: break;
    case Forgery::EarlierCopysChangeTime: user.changedNs = copy.changedNs; break;
    // A change time of 0 must not be taken to match any file.
    case Forgery::IncompleteEntry: user.changedNs = 0; break;
    }
    StubFolder::write(chemin + "/" + OutputCopies::listName(),
                      listLine("chanson.wav", user, GetParam() != Forgery::WithoutChangeTime));
    EXPECT_FALSE(OutputCopies(chemin).isCopy("chanson.wav"));
    OutputCopies(chemin).cleanUp();
    EXPECT_EQ(StubFolder::read(target), "the sound");
    // The same inode shows that the file was left in place, not removed and written again with
    // equal content.
    EXPECT_EQ(identityOf(target).inode, user.inode);
}

INSTANTIATE_TEST_SUITE_P(Table, EditedList,
                         ::testing::Values(Forgery::WithoutChangeTime, Forgery::EarlierCopysChangeTime,
                                           Forgery::IncompleteEntry),
                         [](const auto &info) { return forgeryName(info.param); });

// ---- files in use: other windows, encoders, jobs ------------------------------

// Two windows on one folder: the first one's job uses its copy, and makes
// another, when the second one closes.
TEST_F(OutputCopiesTest, TwoWindowsNeverRemoveEachOthersCopiesOrTemporaryFiles)
{
    StubFolder::write(source, QByteArray(3 << 20, 's'));
    // Two objects on one folder stand for two windows; what they share is on disk, namely the
    // list, the files and their locks.
    OutputCopies first(chemin), second(chemin);
    FileLock inUse;
    // The last argument receives a lock on the finished copy, which lasts as long as inUse holds
    // it and marks the copy as used by a job. deux.wav below is made without one.
    ASSERT_EQ(first.make(source, "un.wav", {}, &inUse), OutputCopies::Result::Copied);
    ASSERT_TRUE(inUse.isValid());
    ASSERT_EQ(second.make(source, "deux.wav"), OutputCopies::Result::Copied);

    bool closed = false;
    // The second window closes in the middle of the copy of trois.wav. The one temporary file is
    // the first window's, still being written, and must be there both before and after.
    const auto secondCloses = [&](qint64 copied, qint64) {
        if (copied > 0 && !closed) {
            closed = true;
            EXPECT_EQ(temporaryFiles(chemin).size(), 1);
            second.cleanUp();
            EXPECT_EQ(temporaryFiles(chemin).size(), 1);
        }
        return true;
    };
    EXPECT_EQ(first.make(source, "trois.wav", secondCloses), OutputCopies::Result::Copied);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(first.isCopy("un.wav"));
    EXPECT_TRUE(first.isCopy("trois.wav"));
    EXPECT_EQ(StubFolder::read(chemin + "/trois.wav").size(), 3 << 20);
    EXPECT_FALSE(present(chemin + "/deux.wav"));  // no job used it
    // Another window's copy of that name waits for the job too.
    EXPECT_EQ(second.make(source, "un.wav"), OutputCopies::Result::Occupied);
    EXPECT_TRUE(first.isCopy("un.wav"));

    // Assigning an empty lock releases the one held, after which un.wav can be removed.
    inUse = FileLock();  // the first window's job ends
    first.cleanUp();
    EXPECT_TRUE(entries(chemin).isEmpty());
}

enum class Holder { Exclusive, Shared, Nobody };

// Indexed by the enumerator's value: keep the order of the enum.
std::string holderName(Holder holder)
{
    static const char *const names[] = {"exclusive", "shared", "nobody"};
    return names[static_cast<int>(holder)];
}

class HeldElsewhere : public OutputCopiesTest, public ::testing::WithParamInterface<Holder> {};

// Another process (an encoder writing its temporary file, a window's job
// using its copy) holds the file's lock: the clean-up leaves it.
TEST_P(HeldElsewhere, StaysUntilItsLockGoes)
{
    const QString temporary = chemin + "/.encodage-Ab12Cd.part";
    StubFolder::write(temporary, "half an mp3");
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    std::vector<std::unique_ptr<LockHolder>> holders;
    if (GetParam() != Holder::Nobody) {
        // A shared lock has to protect the file just as an exclusive one does, hence both cases.
        const auto kind = GetParam() == Holder::Exclusive ? LockHolder::Kind::Exclusive : LockHolder::Kind::Shared;
        for (const QString &path : {temporary, chemin + "/chanson.wav"}) {
            holders.push_back(std::make_unique<LockHolder>(path, kind));
            // If the lock could not be taken, the checks below would say nothing about locks, so
            // the test stops here.
            ASSERT_TRUE(holders.back()->held()) << "flock(1) from util-linux is needed";
        }
    }
    OutputCopies(chemin).cleanUp();
    // The control case: the same two files go when nobody holds them, so in the other cases it is
    // the lock that keeps them.
    if (GetParam() == Holder::Nobody) {
        EXPECT_TRUE(entries(chemin).isEmpty());
        return;
    }
    EXPECT_EQ(StubFolder::read(temporary), "half an mp3");
    // The entry of a copy left behind has to stay in the list; otherwise the clean-up after the
    // lock's release would not know the copy and would leave it.
    EXPECT_TRUE(OutputCopies(chemin).isCopy("chanson.wav"));

    holders.clear();
    OutputCopies(chemin).cleanUp();
    EXPECT_TRUE(entries(chemin).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, HeldElsewhere, ::testing::Values(Holder::Exclusive, Holder::Shared, Holder::Nobody),
                         [](const auto &info) { return holderName(info.param); });

// The list's read, change and rename are one step for each window.
TEST_F(OutputCopiesTest, WindowsCopyingAtOnceLoseNoEntry)
{
    constexpr int perWindow = 15;
    // Each thread has its own OutputCopies and its own result list, so the folder is all they
    // share. If both read the same list and each put back its own version, the later rename would
    // drop the other's entry and isCopy() would fail for that name.
    const auto window = [&](char which, QList<OutputCopies::Result> &results) {
        OutputCopies copies(chemin);
        for (int i = 0; i < perWindow; ++i)
            results << copies.make(source, QString("%1%2.wav").arg(which).arg(i));
    };
    QList<OutputCopies::Result> a, b;
    // std::thread copies its arguments, so std::ref is needed for the results to reach a and b.
    // They are read after both joins.
    std::thread first(window, 'a', std::ref(a));
    std::thread second(window, 'b', std::ref(b));
    first.join();
    second.join();
    for (const QList<OutputCopies::Result> &results : {a, b})
        EXPECT_EQ(results, QList<OutputCopies::Result>(perWindow, OutputCopies::Result::Copied));
    for (char which : {'a', 'b'}) {
        for (int i = 0; i < perWindow; ++i)
            EXPECT_TRUE(OutputCopies(chemin).isCopy(QString("%1%2.wav").arg(which).arg(i))) << which << i;
    }
    OutputCopies(chemin).cleanUp();
    EXPECT_TRUE(entries(chemin).isEmpty());
}

// ---- a folder others may write --------------------------------------------------

constexpr uid_t OtherUser = 65534;  // nobody

// The output folder is sticky and open to all, like the system's temporary
// folder; another user's files are made by root's chown.
class SharedFolder : public OutputCopiesTest {
protected:
    // A skip in SetUp() also skips the test's body, so without root these tests are reported as
    // skipped and not as failed.
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give files to another user";
        // The leading 1 is the sticky bit: anyone may create files here, but an entry can be
        // renamed or removed only by its owner, the folder's owner or root.
        ASSERT_EQ(chmod(QFile::encodeName(chemin).constData(), 01777), 0);
    }
    static void giveAway(const QString &path)
    {
        // lchown acts on the entry itself and does not follow a link.
        ASSERT_EQ(lchown(QFile::encodeName(path).constData(), OtherUser, OtherUser), 0);
    }
};

// One row of the table. Each row sets exactly one of the three flags, so each condition has to be
// enough by itself to keep the file.
struct Planted {
    const char *name;
    bool listIsOthers;     // the list belongs to another user
    bool othersMayWrite;   // the list is the user's, but mode 0666
    bool fileIsOthers;     // the named file belongs to another user
};

void PrintTo(const Planted &p, std::ostream *os) { *os << p.name; }

class PlantedList : public SharedFolder, public ::testing::WithParamInterface<Planted> {};

// A list naming a file with its whole true identity, status-change time
// included: the clean-up removes it only from the user's own list, which no
// one else may write, and only when the file is the user's.
TEST_P(PlantedList, NeverRemovesTheFileItNames)
{
    const Planted &p = GetParam();
    const QString named = chemin + "/garde.wav";
    StubFolder::write(named, "precious");
    // The owner is changed before the identity is read, because chown also renews the
    // status-change time; the other way round, the entry would fail to match for the wrong reason.
    if (p.fileIsOthers)
        giveAway(named);
    const FileIdentity id = identityOf(named);
    const QString list = chemin + "/" + OutputCopies::listName();
    // The file is named in both forms, without and with the change time, so neither way of reading
    // the list may accept it.
    StubFolder::write(list, listLine("garde.wav", id, false) + listLine("garde.wav", id));
    if (p.listIsOthers)
        giveAway(list);
    if (p.othersMayWrite) {
        ASSERT_EQ(chmod(QFile::encodeName(list).constData(), 0666), 0);
    }

    EXPECT_FALSE(OutputCopies(chemin).isCopy("garde.wav"));
    OutputCopies(chemin).cleanUp();
    EXPECT_EQ(StubFolder::read(named), "precious");
    // The whole identity is compared, so the file may not be touched or replaced by an equal one
    // either.
    EXPECT_EQ(identityOf(named), id);
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedList,
                         ::testing::Values(Planted{"listOfAnotherUser", true, false, false},
                                           Planted{"listOthersMayWrite", false, true, false},
                                           Planted{"fileOfAnotherUser", false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SharedFolder, AnotherUsersListStopsTheCopyWithItsOwnResult)
{
    const QString list = chemin + "/" + OutputCopies::listName();
    StubFolder::write(list, "");
    giveAway(list);
    // The copy cannot be recorded in a list that belongs to someone else, so none is made; the
    // separate result tells this apart from a name already taken.
    EXPECT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::ForeignList);
    EXPECT_EQ(entries(chemin), QStringList{OutputCopies::listName()});
    EXPECT_EQ(identityOf(list).owner, OtherUser);
}

TEST_F(SharedFolder, AnotherUsersFileAtTheCopysNameStaysWithItsOwnResult)
{
    const QString theirs = chemin + "/chanson.wav";
    StubFolder::write(theirs, "theirs");
    giveAway(theirs);
    // The same situation with a file of the user's own gives Occupied; the owner alone changes the
    // result.
    EXPECT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::ForeignFile);
    EXPECT_EQ(StubFolder::read(theirs), "theirs");
    EXPECT_EQ(identityOf(theirs).owner, OtherUser);
    EXPECT_TRUE(temporaryFiles(chemin).isEmpty());
}

TEST_F(SharedFolder, AListOthersMayWriteIsReplacedByAPrivateOne)
{
    const QString list = chemin + "/" + OutputCopies::listName();
    StubFolder::write(list, "");
    ASSERT_EQ(chmod(QFile::encodeName(list).constData(), 0666), 0);
    ASSERT_EQ(OutputCopies(chemin).make(source, "chanson.wav"), OutputCopies::Result::Copied);
    const FileIdentity now = identityOf(list);
    // 0077 selects the rights of the group and of others: the old 0666 would leave 0066, while a
    // private mode such as 0600 leaves 0.
    EXPECT_EQ(now.mode & 0077, 0u);
    EXPECT_TRUE(OutputCopies(chemin).isCopy("chanson.wav"));
}

TEST_F(SharedFolder, OnlyTheUsersOwnTemporaryFilesGo)
{
    StubFolder::write(chemin + "/.encodage-mine12.part", "mine");
    // Both names fit the temporary pattern equally well, so the owner alone decides which one
    // goes.
    StubFolder::write(chemin + "/.encodage-theirs.part", "theirs");
    giveAway(chemin + "/.encodage-theirs.part");
    OutputCopies(chemin).cleanUp();
    EXPECT_EQ(entries(chemin), QStringList{".encodage-theirs.part"});
}

TEST_F(OutputCopiesTest, NoFolderNoHarm)
{
    StubFolder::write(dir.path() + "/ici.wav");
    const QString previous = QDir::currentPath();
    // Without an output folder a path could end up relative to the current folder, so the test
    // moves to a folder that holds a file and checks that it is still there afterwards.
    QDir::setCurrent(dir.path());
    OutputCopies(QString()).cleanUp();
    OutputCopies(dir.path() + "/absent").cleanUp();
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/ici.wav"));
}

}  // namespace
