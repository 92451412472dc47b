#pragma once

#include "backgroundcopy.h"
#include "commandline.h"
#include "encoderprocess.h"
#include "pathidentity.h"
#include "joberror.h"
#include "jobplan.h"
#include "jobstate.h"
#include "manyfilesjob.h"
#include "runoutcome.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class JobWindow;

// Encodes one chosen sound file: plans the job (JobPlan: the names, the
// copy of a path with a blank into the output folder, the encoder's command
// line and folder), then runs it and judges the result. Several chosen
// files make one job too (ManyFilesJob). The copy and the encoder run while
// the event loop turns: the window stays busy from the start of the job
// until ended().
class EncodingJob : public QObject {
    Q_OBJECT
public:
    EncodingJob(JobWindow &window, EncoderProcess &process, QObject *parent = nullptr);

    JobState &state() { return state_; }
    const JobState &state() const { return state_; }
    // The plan of the last job.
    const JobPlan &plan() const { return plan_; }
    // The last command line handed to the encoder.
    const CommandLine &commandLine() const { return commandLine_; }
    // How the last encoder run ended.
    const RunOutcome &lastRun() const { return lastRun_; }

    // Starts the job on nom. Returns once the copy or the encoder runs, or
    // once the job has ended when it needed neither (a bad path, a name
    // the copy cannot take).
    void ConvertToMp3();

    // Starts one job on several files (ManyFilesJob), planned from `chosen`
    // with the options as they stand and the switch fragments of state().
    void convertMany(const QList<ManyFilesPlan::Chosen> &chosen);

    // The files the running job was given: the chosen file, or the files of
    // a job of several. None when no job runs.
    QStringList chosenFiles() const;

    // From ConvertToMp3() or convertMany() until ended().
    bool isRunning() const { return running_; }
    // Asks the running copy or encoder to stop; the job then ends "Encodage
    // interrompu", keeping what the encoder had finished and no partial copy.
    void stop();
    // Whether the last job ended because stop() asked it to.
    bool wasStopped() const { return lastWasMany_ ? many_.wasStopped() : run_.stopRequested; }

signals:
    // The job is over and its outcome is in the status line.
    void ended();

private:
    void copyProgressed(int permille);
    void copyEnded(OutputCopies::Result result);
    // Starts the encoder on the plan's input.
    void launch();
    void encoderReported(const EncoderEvent &event);
    void encoderFinished(const RunOutcome &outcome);
    // The reason the encoder gave for failing the chosen file, if it did.
    std::optional<QString> chosenFailure() const;
    // Whether the encoder named this input as the chosen file: a full
    // path, or a name relative to its current folder after a pattern.
    bool isChosen(const QString &input) const;
    // Ends the job when the MP3 named `outputName` in the output folder
    // would be the chosen file itself.
    bool wouldReplace(const QString &chosen, const QString &outputName);
    QString progressText() const;
    // Writes a progress text unless it is already shown.
    void showProgress(const QString &text);
    // Ends the job on an encoder run that failed: with the encoder's reason
    // when it gave one, else with what the end tells.
    void failWith(const std::optional<QString> &reason, const RunOutcome &outcome);
    void fail(const JobError &error);
    void end();
    // With "Effacer Wav-Aif", the reason the chosen file's source was kept
    // although this run wrote its MP3 (the encoder encoded it, then could
    // not delete it): the job succeeds with that note.
    std::optional<QString> sourceKept(const std::optional<QString> &reason, bool written) const;

    JobWindow &window_;
    EncoderProcess &process_;
    JobState state_;
    JobPlan plan_;
    CommandLine commandLine_;
    RunOutcome lastRun_;
    bool running_ = false;

    // What the job knows about the copy and the encoder run in progress.
    struct Run {
        bool copying = false;     // the copy into the output folder runs
        bool allFiles = false;
        QString folder;           // the encoder's working folder
        QString chosen;           // the chosen file, as isChosen() compares it
        FileIdentity before;      // noms as it stood before the run
        int total = 0;            // inputs in all-files mode
        QStringList inputs;       // every input the encoder named
        int finished = 0;         // inputs done or failed
        int permille = 0;
        struct Failure {
            QString input;        // as the encoder named it
            QString reason;
            bool chosen = false;  // the input is the chosen file
        };
        QList<Failure> failures;  // inputs that were not encoded
        bool reported = false;    // the encoder wrote a progress line
        bool chosenDone = false;  // a "done" line named the chosen file
        bool othersWroteNoms = false;  // a "done" line gave noms to another input
        bool stopRequested = false;
    } run_;
    QString shownProgress_;
    bool lastWasMany_ = false;  // the last job was one of several files
    QString chosen_;            // the file the last job on one file was given
    ManyFilesJob many_;
    // Last: destroyed first, it stops its thread while the rest still stands.
    BackgroundCopy copy_;
};
