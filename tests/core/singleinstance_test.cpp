// One window per user session: a later launch hands its files to the
// window and ends; with no window to answer, it becomes the window itself.
// The later launch runs on a thread of its own, as it blocks while the
// window's event loop must turn to answer it.

#include "filenames.h"
#include "singleinstance.h"
#include "stalesocket.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { ::chmod(QFile::encodeName(runtime.path()).constData(), 0700); }

    // A later launch with `files`, on its own thread; its role once it has ended.
    SingleInstance::Role launch(const QStringList &files, std::chrono::milliseconds patience = 5s)
    {
        auto role = std::async(std::launch::async, [this, files, patience] {
            return SingleInstance(runtime.path()).claim(files, patience);
        });
        EXPECT_TRUE(waitUntil([&role] { return role.wait_for(0s) == std::future_status::ready; }));
        return role.get();
    }

    // `window` the window, listening; what it takes is added to `received`.
    static void listenAsWindow(SingleInstance &window, QList<QStringList> &received)
    {
        ASSERT_EQ(window.claim({}), SingleInstance::Role::Window);
        ASSERT_TRUE(window.listen());
        QObject::connect(&window, &SingleInstance::filesHandedOver, [&received](const QStringList &files) {
            received << files;
        });
    }

    QTemporaryDir runtime;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsFilesToTheWindow)
{
    SingleInstance window(runtime.path());
    QList<QStringList> received;
    ASSERT_NO_FATAL_FAILURE(listenAsWindow(window, received));
    // A name that is not UTF-8 arrives as its bytes; a blank, a quote and a
    // line feed are nothing special.
    const QStringList files{FileNames::decode("/sons/caf\xe9.wav"), QStringLiteral("/sons/ma chanson d'été.wav"),
                            QStringLiteral("/sons/deux\nlignes.wav")};
    EXPECT_EQ(launch(files), SingleInstance::Role::HandedOver);
    // Without files: the window only shows itself.
    EXPECT_EQ(launch({}), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(waitUntil([&received] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<QStringList>{files, {}}));

    // The socket is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(window.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// A window that crashed left its socket file; its lock went with it.
TEST_F(SingleInstanceTest, AStaleSocketMakesTheLaunchTheWindow)
{
    ASSERT_TRUE(leaveStaleSocket(runtime.path() + QStringLiteral("/encodeur-mp3.socket")));

    SingleInstance window(runtime.path());
    ASSERT_EQ(window.claim({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
    ASSERT_TRUE(window.listen());
    QStringList received;
    QObject::connect(&window, &SingleInstance::filesHandedOver, [&received](const QStringList &files) {
        received = files;
    });
    EXPECT_EQ(launch({QStringLiteral("/sons/b.wav")}), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(waitUntil([&received] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("/sons/b.wav")});
}

// The lock holder never answers (hung, or not listening): the launch goes
// on as a window of its own once its patience is spent.
TEST_F(SingleInstanceTest, AWindowThatDoesNotAnswerIsNotWaitedForEver)
{
    SingleInstance silent(runtime.path());
    ASSERT_EQ(silent.claim({}), SingleInstance::Role::Window);
    EXPECT_EQ(launch({QStringLiteral("/sons/a.wav")}, 300ms), SingleInstance::Role::Window);
}

// The window answers only once the launch has given up waiting (a window
// too busy to turn its event loop, or stopped for a while): the launch has
// become a window of its own and encodes its files, so the first window
// must not take them too.
TEST_F(SingleInstanceTest, AnAnswerTooLateHandsNothingOver)
{
    SingleInstance window(runtime.path());
    QList<QStringList> received;
    ASSERT_NO_FATAL_FAILURE(listenAsWindow(window, received));
    // The window's event loop stands still until the launch has given up.
    auto late = std::async(std::launch::async, [this] {
        return SingleInstance(runtime.path()).claim({QStringLiteral("/sons/a.wav")}, 300ms);
    });
    EXPECT_EQ(late.get(), SingleInstance::Role::Window);
    // A launch after it is heard, once the window has caught up with the first.
    EXPECT_EQ(launch({QStringLiteral("/sons/b.wav")}), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(waitUntil([&received] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>{QStringList{QStringLiteral("/sons/b.wav")}});
}

// A launch whose list comes a byte at a time (a slow writer) is heard
// whole, however the pieces fall around the NULs that end the list.
TEST_F(SingleInstanceTest, AListSentInPiecesArrivesWhole)
{
    SingleInstance window(runtime.path());
    QList<QStringList> received;
    ASSERT_NO_FATAL_FAILURE(listenAsWindow(window, received));
    const auto sendSlowly = [&window](const QByteArray &message) {
        return std::async(std::launch::async, [&window, message] {
            QLocalSocket socket;
            socket.connectToServer(window.socketPath());
            if (!socket.waitForConnected(5000))
                return false;
            for (const char byte : message) {
                socket.write(&byte, 1);
                socket.waitForBytesWritten(5000);
                std::this_thread::sleep_for(2ms);
            }
            if (!socket.waitForReadyRead(5000) || socket.readAll() != "pris\n")
                return false;
            socket.write("confirme\n");
            return socket.waitForBytesWritten(5000) && socket.waitForReadyRead(5000) && socket.readAll() == "merci\n";
        });
    };
    for (const QByteArray &message : {QByteArray("encodeur-mp3 fichiers 3\n/sons/a.wav\0/b\0\0", 40),
                                      QByteArray("encodeur-mp3 fichiers 3\n\0", 25)}) {
        auto sent = sendSlowly(message);
        ASSERT_TRUE(waitUntil([&sent] { return sent.wait_for(0s) == std::future_status::ready; }));
        EXPECT_TRUE(sent.get());
    }
    EXPECT_TRUE(waitUntil([&received] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<QStringList>{{QStringLiteral("/sons/a.wav"), QStringLiteral("/b")}, {}}));
}

// A window that takes no more files (it is closing) turns launches away at
// once: each opens a window of its own instead of ending as if its files
// were taken.
TEST_F(SingleInstanceTest, AWindowThatTakesNoMoreFilesTurnsLaunchesAway)
{
    SingleInstance window(runtime.path());
    QList<QStringList> received;
    ASSERT_NO_FATAL_FAILURE(listenAsWindow(window, received));
    window.setTaking([] { return false; });
    EXPECT_EQ(launch({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
    EXPECT_TRUE(received.isEmpty());
}

// What is not a launch of the program is hung up on and hands nothing over.
TEST_F(SingleInstanceTest, AStrangerGetsNothingThrough)
{
    SingleInstance window(runtime.path());
    ASSERT_EQ(window.claim({}), SingleInstance::Role::Window);
    ASSERT_TRUE(window.listen());
    int handedOver = 0;
    QObject::connect(&window, &SingleInstance::filesHandedOver, [&handedOver] { ++handedOver; });
    auto stranger = std::async(std::launch::async, [&window] {
        QLocalSocket socket;
        socket.connectToServer(window.socketPath());
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(QByteArrayLiteral("GET / HTTP/1.0\r\n\r\n"));
        socket.waitForBytesWritten(5000);
        // Hung up on, without an answer.
        return !socket.waitForReadyRead(5000) && socket.state() == QLocalSocket::UnconnectedState;
    });
    ASSERT_TRUE(waitUntil([&stranger] { return stranger.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(stranger.get());
    EXPECT_EQ(handedOver, 0);
    // The window still answers its own launches.
    EXPECT_EQ(launch({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(waitUntil([&handedOver] { return handedOver == 1; }));
}

// A launch ends only once the window said it took its files. Here the
// window answers, then turns them away when the launch confirms: it began
// closing meanwhile, or it never says it took them. The launch opens a
// window of its own.
TEST_F(SingleInstanceTest, ALaunchWhoseFilesAreNotTakenOpensItsOwnWindow)
{
    // The window: it closes between its answer and the confirmation.
    {
        SingleInstance window(runtime.path());
        QList<QStringList> received;
        ASSERT_NO_FATAL_FAILURE(listenAsWindow(window, received));
        int asked = 0;
        window.setTaking([&asked] { return ++asked == 1; });
        EXPECT_EQ(launch({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
        EXPECT_EQ(asked, 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(received.isEmpty());
    }
    // Something holding the lock answers, and hangs up on the confirmation.
    SingleInstance holder(runtime.path());
    ASSERT_EQ(holder.claim({}), SingleInstance::Role::Window);
    QLocalServer server;
    QLocalServer::removeServer(holder.socketPath());
    ASSERT_TRUE(server.listen(holder.socketPath()));
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        QLocalSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            const QByteArray bytes = socket->readAll();
            if (bytes.endsWith(QByteArray("\0\0", 2)))
                socket->write("pris\n");
            else if (bytes.contains("confirme"))
                socket->abort();
        });
    });
    EXPECT_EQ(launch({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
}

// A runtime folder whose socket path the system could not take (more than
// 107 bytes): the socket has a name in the abstract namespace, and launches
// still hand their files over.
TEST_F(SingleInstanceTest, ALongRuntimeFolderStillMakesOneWindow)
{
    const QString deep = runtime.path() + QStringLiteral("/un-dossier-dont-le-nom-est-long/") + QString(40, QLatin1Char('x'))
        + QStringLiteral("/encore-un-niveau");
    ASSERT_TRUE(QDir().mkpath(deep));
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    SingleInstance window(deep);
    ASSERT_GT(FileNames::encode(window.socketPath()).size(), 107);
    EXPECT_TRUE(window.abstractName());
    ASSERT_EQ(window.claim({}), SingleInstance::Role::Window);
    ASSERT_TRUE(window.listen());
    QStringList received;
    QObject::connect(&window, &SingleInstance::filesHandedOver, [&received](const QStringList &files) {
        received = files;
    });
    auto role = std::async(std::launch::async, [deep] { return SingleInstance(deep).claim({QStringLiteral("/sons/a.wav")}); });
    ASSERT_TRUE(waitUntil([&role] { return role.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(role.get(), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(waitUntil([&received] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("/sons/a.wav")});
}

// A window that cannot listen gives its lock up: the next launch is a
// window that holds it, rather than one that waited for an answer.
TEST_F(SingleInstanceTest, AWindowThatCannotListenLetsTheNextLaunchBeTheWindow)
{
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Role::Window);
    ASSERT_TRUE(QDir().mkdir(first.socketPath()));  // nothing can listen there
    EXPECT_FALSE(first.listen());
    EXPECT_FALSE(first.holdsLock());
    SingleInstance next(runtime.path());
    EXPECT_EQ(next.claim({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
    EXPECT_TRUE(next.holdsLock());
}

TEST(SingleInstance, WithoutARuntimeFolderEveryLaunchIsAWindow)
{
    SingleInstance first{QString()};
    SingleInstance second{QString()};
    EXPECT_EQ(first.claim({}), SingleInstance::Role::Window);
    EXPECT_EQ(second.claim({QStringLiteral("/sons/a.wav")}), SingleInstance::Role::Window);
    EXPECT_FALSE(second.listen());
}

}  // namespace
