#pragma once

#include "backgroundcopy.h"
#include "commandline.h"
#include "encoderevent.h"
#include "pathidentity.h"
#include "joberror.h"
#include "jobstate.h"
#include "manyfilesplan.h"
#include "runoutcome.h"

#include <QList>
#include <QObject>

#include <vector>
#include <QStringList>

#include <optional>

class EncoderProcess;
class JobWindow;

// Runs a job on several chosen files (ManyFilesPlan): the copies into the
// output folder one after the other, then one encoder run over every input
// (BladeEnc's own form), or for each file its copy and then its own run
// (the L3Enc emulation, Plugger). Text1 counts the files as "Tous les
// fichiers" does. The job ends "Encodage achevé en: " and the first MP3
// made, then the files not encoded, each with its reason, and the sources
// "Effacer Wav-Aif" could not delete; when no file was encoded, "Encodage
// avorté (…)" with every reason. EncodingJob starts it and hands it the
// encoder's news; ended() comes once the outcome is in the status line.
class ManyFilesJob : public QObject {
    Q_OBJECT
public:
    ManyFilesJob(JobWindow &window, EncoderProcess &process, JobState &state, QObject *parent = nullptr);

    void start(const ManyFilesPlan &plan);
    bool isRunning() const { return running_; }
    // Stops the copy or the run in progress; nothing more is started and the
    // job ends "Encodage interrompu", keeping the MP3 files finished.
    void stop();
    bool wasStopped() const { return stopRequested_; }
    QStringList chosenFiles() const;
    // The last command line handed to the encoder.
    const CommandLine &commandLine() const { return commandLine_; }

    void encoderReported(const EncoderEvent &event);
    void encoderFinished(const RunOutcome &outcome);

signals:
    void ended();

private:
    struct FileRun {
        enum class Stage { Waiting, Ready, Running, Encoded, Failed };
        Stage stage = Stage::Waiting;
        bool refused = false;              // turned away by the plan
        std::optional<JobError> failure;
        std::optional<QString> kept;       // encoded, the source kept for this reason
        std::optional<QString> reason;     // the encoder's, from its "failed" line
        FileIdentity before;               // its MP3 before the run
        bool done = false;                 // a "done" line named it
        QString key;                       // its input, as the encoder's names are compared
    };

    // Takes the files in turn until one needs a copy or a run, or none is left.
    void next();
    void copyProgressed(int permille);
    void copyEnded(OutputCopies::Result result);
    // The current file can be encoded.
    void fileReady();
    void launch(const QList<int> &files, const CommandLine &line, const QString &folder);
    void launchOne(int index);
    void launchAll();
    void judge(int index, const RunOutcome &outcome);
    void failFile(int index, const JobError &error);
    int filesFinished() const;
    void showProgress(const QString &text);
    QString progressText() const;
    void finish();
    void end();

    JobWindow &window_;
    EncoderProcess &process_;
    JobState &state_;
    ManyFilesPlan plan_;
    QList<FileRun> files_;       // one a file of the plan
    QList<int> runningFiles_;   // the files of the run in progress
    QString folder_;             // the run's working folder
    CommandLine commandLine_;
    int current_ = 0;            // the file being taken in turn
    int toEncode_ = 0;           // files the plan did not turn away
    int permille_ = 0;           // of the run in progress
    bool reported_ = false;      // the run wrote a progress line
    bool running_ = false;
    bool copying_ = false;
    bool stopRequested_ = false;
    QString shownProgress_;
    // The copies made so far, each locked shared until the job ends, so
    // that no clean-up removes one while the encoder still has to read it.
    std::vector<FileLock> heldCopies_;
    // Last: destroyed first, it stops its thread while the rest still stands.
    BackgroundCopy copy_;
};
