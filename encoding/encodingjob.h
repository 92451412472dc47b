#pragma once

#include "commandline.h"
#include "jobstate.h"
#include "processrunner.h"
#include "runoutcome.h"

class JobWindow;

// Encodes one chosen sound file: derives the names, copies a path with a
// blank into the output folder, builds the encoder's command line, runs it
// and judges the result.
class EncodingJob {
public:
    EncodingJob(JobWindow &window, const ProcessRunner &runner);

    JobState &state() { return state_; }
    const JobState &state() const { return state_; }
    // The last command line handed to the runner.
    const CommandLine &commandLine() const { return commandLine_; }
    // How the last encoder run ended.
    const RunOutcome &lastRun() const { return lastRun_; }

    void ConvertToMp3();
    void ShortenName();

private:
    CommandLine bladeEncForm(bool allFiles) const;
    CommandLine l3EncForm();
    CommandLine pluggerForm(bool higherPriority);
    bool copyIntoOutputFolder(const QString &target);
    void fail(const QString &message);

    JobWindow &window_;
    const ProcessRunner &runner_;
    JobState state_;
    CommandLine commandLine_;
    RunOutcome lastRun_;
};
