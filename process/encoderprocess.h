#pragma once

#include "commandline.h"
#include "encoderevent.h"
#include "runoutcome.h"

#include <QObject>

// One encoder run at a time, reported through signals: the events of its
// progress channel as they come, then how it ended. The program uses
// QtEncoderProcess; tests drive the job with a fake.
class EncoderProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the command line, program first, each argument passed as it is
    // (no shell), in `workingFolder` (the program's current folder when
    // empty): the encoder expands its patterns there and names what it
    // found relative to it. Every start is answered by exactly one
    // finished(), never before start() has returned; a program that cannot
    // be started ends as RunOutcome::Kind::NotStarted. Ignored while a run
    // is in progress.
    virtual void start(const CommandLine &commandLine, const QString &workingFolder) = 0;

    // Asks the running encoder to stop. Nothing happens when none runs.
    virtual void stop() = 0;

    // From start() until finished() has been emitted.
    virtual bool isRunning() const = 0;

signals:
    // One line of the progress channel; all of them come before finished().
    void reported(const EncoderEvent &event);
    void finished(const RunOutcome &outcome);
};
