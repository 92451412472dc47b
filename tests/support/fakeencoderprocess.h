#pragma once

#include "encoderprocess.h"

#include <QList>

#include <functional>

// An encoder the test plays: it records what it was asked, and the test
// sends the progress lines and the end, writing files itself as an encoder
// would.
class FakeEncoderProcess : public EncoderProcess {
public:
    QList<CommandLine> starts;
    QStringList workingFolders;  // of each start
    int stops = 0;
    std::function<void()> onStart;

    void start(const CommandLine &commandLine, const QString &workingFolder) override
    {
        starts << commandLine;
        workingFolders << workingFolder;
        running_ = true;
        if (onStart)
            onStart();
    }
    void stop() override { ++stops; }
    bool isRunning() const override { return running_; }

    void report(const EncoderEvent &event) { emit reported(event); }
    void finish(const RunOutcome &outcome)
    {
        running_ = false;
        emit finished(outcome);
    }

    static EncoderEvent progress(int permille) { return {progressline::Kind::Progress, {}, {}, permille}; }
    static EncoderEvent start(const QString &input) { return {progressline::Kind::Start, input, {}, 0}; }
    static EncoderEvent done(const QString &input, const QString &output) { return {progressline::Kind::Done, input, output, 0}; }
    static EncoderEvent failed(const QString &input, const QString &reason = QStringLiteral("illisible"))
    {
        return {progressline::Kind::Failed, input, reason, 0};
    }

private:
    bool running_ = false;
};
