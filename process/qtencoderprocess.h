#pragma once

#include "encoderprocess.h"
#include "uniquefd.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

class QProcess;
class QSocketNotifier;

// An encoder run as a child process through QProcess. The child runs in the
// folder it is given with the program's environment plus ENCODEUR_PROGRESS_FD,
// the write end of a pipe whose lines this object reads as they come; its
// standard input is /dev/null, its output and errors go where the program's
// go. It starts with default signal dispositions and nothing blocked,
// whatever the program inherited. stop() sends SIGTERM, then SIGKILL once
// `grace` has passed. Nothing polls: the end of the child and the channel's
// data arrive as events of the event loop.
class QtEncoderProcess : public EncoderProcess {
    Q_OBJECT
public:
    explicit QtEncoderProcess(std::chrono::milliseconds grace = std::chrono::seconds(5), QObject *parent = nullptr);
    // A run still in progress is stopped and waited for (SIGTERM, then
    // SIGKILL after the grace period), without emitting anything.
    ~QtEncoderProcess() override;

    void start(const CommandLine &commandLine, const QString &workingFolder) override;
    void stop() override;
    bool isRunning() const override { return running_; }

private:
    void childFinished(int exitCode, int exitStatus);
    void childFailedToStart();
    void finishLater(const RunOutcome &outcome);
    void finish(const RunOutcome &outcome);
    void readChannel();
    void closeChannel();

    std::chrono::milliseconds grace_;
    QPointer<QProcess> process_;
    QSocketNotifier *notifier_ = nullptr;
    UniqueFd channel_;  // the read end of the progress pipe
    progressline::LineReader lines_;
    QTimer killTimer_;
    bool running_ = false;
};
