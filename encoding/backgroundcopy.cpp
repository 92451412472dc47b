/*
 * Runs one OutputCopies::make at a time on a worker thread and reports back through queued calls.
 * The worker writes result_ and held_, which threadEnded lets others use only after joining it;
 * stopping merely sets an atomic flag that the progress callback polls.
 */
#include "backgroundcopy.h"

#include <QThread>

#include <algorithm>

BackgroundCopy::BackgroundCopy(QObject *parent) : QObject(parent) {}

BackgroundCopy::~BackgroundCopy()
{
    if (thread_) {
        stopRequested_ = true;
        thread_->wait();
        delete thread_;
    }
}

void BackgroundCopy::start(const QString &chemin, const QString &source, const QString &name)
{
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    // Must precede the thread's start, since the worker writes held_ itself.
    release();
    result_ = OutputCopies::Result::Failed;
    thread_ = QThread::create([this, chemin, source, name] {
        int shownPercent = -1;
        const auto progress = [&](qint64 copied, qint64 total) {
            // A source that grew meanwhile stays below 100 % until the end.
            const int permille = total > 0 ? static_cast<int>(std::min<qint64>(copied * 1000 / total, 999))
                                           : 0;
            // Starting from -1, the first call always reports; after 457, a permille of 459 is
            // still 45 % and sends nothing.
            if (permille / 10 != shownPercent) {
                shownPercent = permille / 10;
                // Queued to this object's thread; dropped if it is gone.
                QMetaObject::invokeMethod(this, [this, permille] { emit progressed(permille); },
                                          Qt::QueuedConnection);
            }
            return !stopRequested_.load();
        };
        result_ = OutputCopies(chemin).make(source, name, progress, &held_);
    });
    // Emitted on the copy's thread, delivered on this one after every
    // progress report.
    connect(thread_, &QThread::finished, this, &BackgroundCopy::threadEnded, Qt::QueuedConnection);
    thread_->start();
}

void BackgroundCopy::stop()
{
    if (running_)
        stopRequested_ = true;
}

void BackgroundCopy::threadEnded()
{
    // QThread emits its finished signal before the thread has fully ended, so it is joined before
    // deletion.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    running_ = false;
    // Kept locally because running_ is already false: a slot on progressed could call start() and
    // reset result_.
    const OutputCopies::Result result = result_;
    if (result == OutputCopies::Result::Copied)
        emit progressed(1000);
    emit finished(result);
}
