#include "singleinstance.h"

#include "filenames.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The first line of a hand-over, then each path's bytes ended by a NUL,
// then an empty path; the window answers kAnswer once it has the files, and
// takes them only when the launch, still waiting, confirms with kConfirmed:
// a launch that gave up before the answer came has become a window of its
// own and encodes them itself. Having taken them, the window says kTaken;
// a launch that does not hear it (the window closing, or gone) opens a
// window of its own.
const QByteArray kGreeting = QByteArrayLiteral("encodeur-mp3 fichiers 3\n");
const QByteArray kAnswer = QByteArrayLiteral("pris\n");
const QByteArray kConfirmed = QByteArrayLiteral("confirme\n");
const QByteArray kTaken = QByteArrayLiteral("merci\n");
// How long a launch that confirmed waits for kTaken: the window sends it as
// it reads the confirmation.
constexpr int kTakenWithinMs = 5000;
// More than any list of files a desktop hands over.
constexpr qsizetype kLargestMessage = 16 << 20;
// A launch that connects but never finishes its message is dropped.
constexpr int kSlowestClientMs = 10000;

// Whether the process at the other end of a connected local socket runs as
// this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return descriptor >= 0
        && ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}

// The files of a whole message, or nothing while it is not complete.
std::optional<QStringList> filesOf(const QByteArray &message)
{
    if (!message.startsWith(kGreeting))
        return std::nullopt;
    QStringList files;
    qsizetype at = kGreeting.size();
    for (;;) {
        const qsizetype end = message.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        if (end == at)
            return files;
        const QString path = FileNames::decode(message.mid(at, end - at));
        // Only full paths: a relative one would be read from the window's folder.
        if (path.startsWith(QLatin1Char('/')))
            files << path;
        at = end + 1;
    }
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // Its connections first, while what they use still stands.
    delete server_;
    server_ = nullptr;
    lock_.reset();
}

QString SingleInstance::runtimeFolder()
{
    // Qt makes sure the folder belongs to the user and is theirs alone, or
    // gives another that is.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    struct stat st {};
    if (folder.isEmpty() || ::stat(FileNames::encode(folder).constData(), &st) != 0 || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return QString();
    return folder;
}

QString SingleInstance::socketPath() const
{
    return folder_ + QStringLiteral("/encodeur-mp3.socket");
}

bool SingleInstance::abstractName() const
{
    // sun_path holds the path and its NUL.
    return FileNames::encode(socketPath()).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

QString SingleInstance::serverName() const
{
    if (!abstractName())
        return socketPath();
    // One name a user and a runtime folder, short whatever the folder.
    const QByteArray folder = QCryptographicHash::hash(FileNames::encode(folder_), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("encodeur-mp3-%1-%2").arg(::getuid()).arg(QString::fromLatin1(folder.left(32)));
}

SingleInstance::Role SingleInstance::claim(const QStringList &files, std::chrono::milliseconds patience,
                                           std::chrono::milliseconds starting)
{
    if (folder_.isEmpty())
        return Role::Window;
    const QByteArray lockPath = FileNames::encode(folder_ + QStringLiteral("/encodeur-mp3.lock"));
    UniqueFd file(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file)
        return Role::Window;
    // The lock file's descriptor passes to lock_ with the lock; otherwise
    // it is closed on the way out.
    const auto takeLock = [this, &file] {
        if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        lock_ = std::move(file);
        return true;
    };
    if (takeLock())
        return Role::Window;
    const bool handedOver = handOver(files, patience, starting, takeLock);
    // Turned away by a window that is closing, which gives its lock up as
    // it goes: this launch may be the next window.
    if (!handedOver && !lock_)
        takeLock();
    return handedOver ? Role::HandedOver : Role::Window;
}

bool SingleInstance::handOver(const QStringList &files, std::chrono::milliseconds patience,
                              std::chrono::milliseconds starting, const std::function<bool()> &takeLock) const
{
    QByteArray message = kGreeting;
    for (const QString &file : files)
        message += FileNames::encode(file) + '\0';
    message += '\0';

    QLocalSocket socket;
    if (abstractName())
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    // The window holding the lock may not listen yet: it is starting. One
    // that has gone meanwhile leaves the lock to this launch.
    const QDeadlineTimer started(starting);
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(started.remainingTime(), 0))))
            break;
        if (started.hasExpired() || takeLock())
            return false;
        QThread::msleep(50);
    }
    // Listening, the window answers as soon as its event loop turns.
    const QDeadlineTimer deadline(patience);
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(message);
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= kAnswer.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
        answer += socket.readAll();
    }
    if (answer != kAnswer || deadline.hasExpired())
        return false;
    // The window takes the files on this, and says so.
    if (socket.write(kConfirmed) != kConfirmed.size())
        return false;
    QByteArray taken;
    const QDeadlineTimer takenWithin(kTakenWithinMs);
    while (taken.size() < kTaken.size() && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(static_cast<int>(takenWithin.remainingTime())))
            return false;
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(takenWithin.remainingTime(), 0))))
            break;
        taken += socket.readAll();
    }
    // Whatever arrived before the window hung up counts.
    taken += socket.readAll();
    return taken == kTaken;
}

bool SingleInstance::listen()
{
    if (!lock_ || server_)
        return false;
    server_ = new QLocalServer(this);
    if (abstractName()) {
        server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        // Holding the lock, this is the only window: a socket file still
        // there is a crashed window's.
        QLocalServer::removeServer(socketPath());
    }
    if (!server_->listen(serverName())) {
        // Later launches would wait for an answer that never comes: without
        // the lock they open windows of their own at once.
        release();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::connectionArrived);
    return true;
}

void SingleInstance::connectionArrived()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { pending_.remove(socket); });
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *patience = new QTimer(socket);
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, socket, &QLocalSocket::abort);
        patience->start(kSlowestClientMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    Pending &pending = pending_[socket];
    pending.bytes += socket->readAll();
    if (pending.files) {
        // Answered: the launch confirms, or has given up and keeps its files.
        if (!kConfirmed.startsWith(pending.bytes)) {
            socket->abort();
        } else if (pending.bytes == kConfirmed) {
            const QStringList files = *pending.files;
            pending_.remove(socket);
            // A window that began closing since its answer turns them away:
            // the launch, told nothing, opens a window of its own.
            if ((taking_ && !taking_()) || socket->write(kTaken) != kTaken.size()) {
                socket->abort();
                return;
            }
            socket->disconnectFromServer();
            emit filesHandedOver(files);
        }
        return;
    }
    QByteArray &message = pending.bytes;
    // Not a launch of this program, or one that never ends its list.
    if (!message.startsWith(kGreeting.left(message.size())) || message.size() > kLargestMessage) {
        socket->abort();
        return;
    }
    // The list ends with an empty name: a NUL right after the greeting or
    // after another NUL. Only the bytes come since are looked through, so a
    // long list sent in many pieces is read once, not once a piece.
    const qsizetype from = std::max(pending.searched, kGreeting.size());
    pending.searched = message.size();
    bool whole = false;
    for (qsizetype at = message.indexOf('\0', from); at >= 0 && !whole; at = message.indexOf('\0', at + 1))
        whole = at == kGreeting.size() || message.at(at - 1) == '\0';
    if (!whole)
        return;
    const std::optional<QStringList> files = filesOf(message);
    if (!files)
        return;
    if (taking_ && !taking_()) {
        socket->abort();
        return;
    }
    pending = Pending{{}, 0, files};
    socket->write(kAnswer);
}
