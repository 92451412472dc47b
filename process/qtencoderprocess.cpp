#include "qtencoderprocess.h"

#include "argumentroom.h"
#include "childsetup.h"
#include "filenames.h"
#include "nativecommand.h"

#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
void prepareChild(int progressFd)
{
    // Besides its standard descriptors, the encoder inherits the progress
    // pipe and nothing else of this program's, whatever left them open.
    const bool marked = (progressFd == 3 || ::close_range(3, progressFd - 1, CLOSE_RANGE_CLOEXEC) == 0)
        && ::close_range(progressFd + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
    if (!marked) {
        for (int fd = 3; fd < 65536; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fcntl(progressFd, F_SETFD, 0);
    resetSignalsInChild();
}

}  // namespace

QtEncoderProcess::QtEncoderProcess(std::chrono::milliseconds grace, QObject *parent)
    : EncoderProcess(parent), grace_(grace)
{
    killTimer_.setSingleShot(true);
    connect(&killTimer_, &QTimer::timeout, this, [this] {
        if (process_)
            process_->kill();
    });
}

QtEncoderProcess::~QtEncoderProcess()
{
    killTimer_.stop();
    closeChannel();
    if (!process_)
        return;
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(static_cast<int>(grace_.count()))) {
            process_->kill();
            process_->waitForFinished(-1);
        }
    }
    delete process_;
}

void QtEncoderProcess::start(const CommandLine &commandLine, const QString &workingFolder)
{
    if (running_)
        return;
    running_ = true;
    lines_ = {};

    const QStringList &arguments = commandLine.arguments;
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        finishLater({RunOutcome::Kind::NotStarted, ENOENT});
        return;
    }
    const QString program = arguments.first();
    // QProcess does not tell why a program failed to start; the system does.
    if (::access(FileNames::encode(program).constData(), X_OK) != 0) {
        finishLater({RunOutcome::Kind::NotStarted, errno});
        return;
    }
    // Nor that the arguments were too many: told before the start.
    if (!ArgumentRoom::fits(arguments)) {
        finishLater({RunOutcome::Kind::NotStarted, E2BIG});
        return;
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        finishLater({RunOutcome::Kind::NotStarted, errno});
        return;
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd pipeWriteEnd(ends[1]);
    // Above the standard descriptors, which the child's set-up replaces
    // even when this program was started with one of them closed.
    const UniqueFd writeEnd(::fcntl(pipeWriteEnd.get(), F_DUPFD_CLOEXEC, 3));
    pipeWriteEnd.reset();
    if (!writeEnd) {
        finishLater({RunOutcome::Kind::NotStarted, errno});
        return;
    }
    channel_ = std::move(readEnd);
    ::fcntl(channel_.get(), F_SETFL, ::fcntl(channel_.get(), F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(channel_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtEncoderProcess::readChannel);

    auto *process = new QProcess(this);
    process_ = process;
    const QByteArray channelVariable = QByteArray(progressline::kDescriptorVariable) + '=' + QByteArray::number(writeEnd.get());
    NativeCommand(arguments, {channelVariable}, workingFolder)
        .setUp(*process, [fd = writeEnd.get()] { prepareChild(fd); });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) { childFinished(exitCode, status); });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            childFailedToStart();
    });
    // Only the child writes: the channel ends when it does (writeEnd
    // closed on the way out).
    process->start();
}

void QtEncoderProcess::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning || killTimer_.isActive())
        return;
    process_->terminate();
    killTimer_.start(grace_);
}

void QtEncoderProcess::childFinished(int exitCode, int exitStatus)
{
    // The child has ended, so everything it wrote is in the pipe: read it
    // all before telling how it ended.
    readChannel();
    // A crashed child's exit code is the number of the signal that ended it.
    finish(exitStatus == QProcess::NormalExit ? RunOutcome{RunOutcome::Kind::Exited, exitCode}
                                              : RunOutcome{RunOutcome::Kind::Signalled, exitCode});
}

void QtEncoderProcess::childFailedToStart()
{
    // Not executable in a way access() could not see (a bad format, say).
    finish({RunOutcome::Kind::NotStarted, ENOEXEC});
}

void QtEncoderProcess::finishLater(const RunOutcome &outcome)
{
    QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
}

void QtEncoderProcess::finish(const RunOutcome &outcome)
{
    if (!running_)
        return;
    killTimer_.stop();
    closeChannel();
    if (process_) {
        process_->disconnect(this);
        process_->deleteLater();
        process_ = nullptr;
    }
    running_ = false;
    emit finished(outcome);
}

void QtEncoderProcess::readChannel()
{
    if (!channel_)
        return;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(channel_.get(), block, sizeof block);
        if (got > 0) {
            lines_.append(std::string_view(block, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more for now. End of file or an error: the
        // channel has nothing more to give.
        if (got == 0 || errno != EAGAIN)
            closeChannel();
        break;
    }
    while (const std::optional<std::string> line = lines_.nextLine()) {
        if (const std::optional<progressline::Event> event = progressline::parse(*line))
            emit reported(EncoderEvent::from(*event));
    }
}

void QtEncoderProcess::closeChannel()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    channel_.reset();
}
