#include "singleinstance.h"

#include "filenames.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of a hand-over, then each path's bytes ended by a NUL,
// then an empty path; the window answers kAnswer once it has the files, and
// takes them only when the launch, still waiting, confirms with kConfirmed:
// a launch that gave up before the answer came has become a window of its
// own and encodes them itself.
const QByteArray kGreeting = QByteArrayLiteral("encodeur-mp3 fichiers 2\n");
const QByteArray kAnswer = QByteArrayLiteral("pris\n");
const QByteArray kConfirmed = QByteArrayLiteral("confirme\n");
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
    // Its connections first, while what they use still stands.
    delete server_;
    if (lock_ >= 0)
        ::close(lock_);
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

SingleInstance::Role SingleInstance::claim(const QStringList &files, std::chrono::milliseconds patience)
{
    if (folder_.isEmpty())
        return Role::Window;
    const QByteArray lockPath = FileNames::encode(folder_ + QStringLiteral("/encodeur-mp3.lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Role::Window;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        return Role::Window;
    }
    ::close(fd);
    return handOver(files, patience) ? Role::HandedOver : Role::Window;
}

bool SingleInstance::handOver(const QStringList &files, std::chrono::milliseconds patience) const
{
    QByteArray message = kGreeting;
    for (const QString &file : files)
        message += FileNames::encode(file) + '\0';
    message += '\0';

    const QDeadlineTimer deadline(patience);
    QLocalSocket socket;
    // The window holding the lock may not listen yet: it is starting.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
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
    // From here on the files are the window's.
    socket.write(kConfirmed);
    return socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
}

bool SingleInstance::listen()
{
    if (lock_ < 0 || server_)
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, this is the only window: a socket file still there
    // is a crashed window's.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        delete server_;
        server_ = nullptr;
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
