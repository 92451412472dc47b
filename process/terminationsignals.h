#pragma once

#include "uniquefd.h"

#include <QObject>

class QSocketNotifier;

// Requests to end the program, taken as events of the Qt loop instead of
// ending it on the spot: SIGTERM (the session ending, `kill`), SIGINT
// (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal
// closed). Ended on the spot, the program would leave its copies in the
// output folder and its encoder running with nobody to read it. A signal
// ignored when the object is made (SIGHUP under nohup) stays ignored. One
// object at a time.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *notifier_ = nullptr;
    UniqueFd handlerEnd_;  // what the handler writes to
    UniqueFd loopEnd_;     // what the event loop reads
};
