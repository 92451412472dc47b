#pragma once

#include "filelock.h"
#include "outputcopies.h"

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// One copy into the output folder (OutputCopies::make) at a time, made on a
// thread of its own so that the event loop keeps turning however large or
// slow the source: the window repaints, and Escape or the close box can
// stop the copy. Its news arrives through signals on the thread that
// started it.
class BackgroundCopy : public QObject {
    Q_OBJECT
public:
    explicit BackgroundCopy(QObject *parent = nullptr);
    // Stops a copy still running and waits for its thread.
    ~BackgroundCopy() override;

    // Copies `source` to `name` in the folder `chemin`. Every start is
    // answered by exactly one finished(), never before start() has
    // returned. Ignored while a copy runs.
    void start(const QString &chemin, const QString &source, const QString &name);

    // Asks the running copy to stop: it ends Stopped, leaving nothing
    // behind, unless it was already putting the finished copy in place.
    void stop();

    // From start() until finished() has been emitted.
    bool isRunning() const { return running_; }

    // A finished copy stays locked shared for the job that uses it, so that
    // no clean-up (of another window either) removes it meanwhile, until
    // release() or the next start().
    bool holdsCopy() const { return held_.isValid(); }
    void release() { held_ = FileLock(); }
    // The finished copy's lock, for a job that keeps several copies in use.
    FileLock takeHeld() { return std::move(held_); }

signals:
    // How far the copy has got, 0 to 1000: 0 first, then each time the
    // whole percent changes.
    void progressed(int permille);
    void finished(OutputCopies::Result result);

private:
    void threadEnded();

    QThread *thread_ = nullptr;
    bool running_ = false;
    std::atomic<bool> stopRequested_ = false;
    OutputCopies::Result result_ = OutputCopies::Result::Failed;  // written by the thread
    FileLock held_;                                                // written by the thread
};
