// Files handed over while a job runs wait in order, each file once, however
// it is spelled.

#include "filequeue.h"
#include "stubfolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

namespace {

TEST(FileQueue, AFileWaitsOnceHoweverItIsNamed)
{
    StubFolder folder;
    const QString a = folder.src + QStringLiteral("/a.wav");
    const QString b = folder.src + QStringLiteral("/b.wav");
    const QString running = folder.src + QStringLiteral("/en cours.wav");
    for (const QString &file : {a, b, running})
        StubFolder::write(file);
    ASSERT_TRUE(QFile::link(a, folder.src + QStringLiteral("/lien.wav")));
    ASSERT_EQ(::link(QFile::encodeName(b).constData(), QFile::encodeName(folder.src + "/dur.wav").constData()), 0);
    ASSERT_TRUE(QFile::link(folder.src, folder.root + QStringLiteral("/dossier")));

    FileQueue queue;
    // The running job's file, through a linked folder, and repeats within
    // one hand-over.
    EXPECT_EQ(queue.add({a, folder.root + QStringLiteral("/dossier/en cours.wav"), folder.src + QStringLiteral("/./a.wav")},
                        {running}),
              1);
    // Already waiting: through a link, a hard link's other name, "..", a
    // doubled "/"; a missing file by its text.
    EXPECT_EQ(queue.add({folder.src + QStringLiteral("/lien.wav"), b, folder.src + QStringLiteral("/dur.wav"),
                         folder.src + QStringLiteral("/../sons//a.wav"), folder.src + QStringLiteral("/absent.wav"),
                         folder.src + QStringLiteral("//absent.wav")},
                        {running}),
              2);
    EXPECT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.takeAll(), (QStringList{a, b, folder.src + QStringLiteral("/absent.wav")}));
    EXPECT_TRUE(queue.isEmpty());
    // Once taken, a file may come again.
    EXPECT_EQ(queue.add({a}), 1);
}

}  // namespace
