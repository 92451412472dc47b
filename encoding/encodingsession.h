#pragma once

#include "backgroundcopy.h"
#include "commandline.h"
#include "encoderevent.h"
#include "pathidentity.h"
#include "filelock.h"
#include "jobchecks.h"
#include "joberror.h"
#include "jobplan.h"
#include "jobstate.h"
#include "runoutcome.h"
#include "sessionfile.h"
#include "timeleft.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

class EncoderProcess;
class JobWindow;

// The one engine of the window's encodings. A session is the job running
// and the jobs waiting behind it, from the first file given until the last
// has its outcome; a job is what one request gives: the file chosen in
// "Ouvrir" (ConvertToMp3), or files given by name (addFiles: the command
// line, a drop, another launch). The jobs run one after the other, a signal
// telling each file's outcome and one the end of the session.
//
// Each file is planned as it comes (JobPlan), against every name the
// session holds in the output folder, running or waiting: the MP3 of every
// file still to encode or encoded, the copy of every file still to encode,
// the MP3 of every file the patterns of "Tous les fichiers" take. A file
// that would take one of them is refused with its reason, and no MP3 the
// session wrote is replaced by another of its runs (checked again as each
// run starts), so no source is deleted unless its own run wrote its MP3.
//
// A job takes its files in turn: an MP3 chosen in the output folder would
// be its own result and is refused; a path with a blank is copied first
// (on a thread, the event loop turning). Then the encoder runs: over every
// file ready at once where its form takes several names (BladeEnc's own),
// in as few runs as the system's limit on arguments allows, or once a file
// (the L3Enc emulation, Plugger). Each file is judged by its own run: its
// "done" line or a clean exit, and an MP3 this run wrote; in a run of
// several files, as its line comes, so that each one's outcome is known
// while the others are encoded; the inputs of the patterns of "Tous les
// fichiers" join the session as the encoder names them.
//
// Every outcome is kept until the next session opens (files(), and the
// signals a list of them follows); at the end the status line tells them
// all (SessionReport). While a job runs the status line tells its share
// and, once it can be told, the time it still needs (TimeLeft). The window is busy from the start of the
// first job to the end of the session; while a modal window of the program
// is open (hold()), the jobs wait.
class EncodingSession : public QObject {
    Q_OBJECT
public:
    EncodingSession(JobWindow &window, EncoderProcess &process, QObject *parent = nullptr);
    ~EncodingSession() override;

    JobState &state() { return state_; }
    const JobState &state() const { return state_; }
    // The last command line handed to the encoder.
    const CommandLine &commandLine() const { return commandLine_; }
    // How the last encoder run ended.
    const RunOutcome &lastRun() const { return lastRun_; }

    // The file state().nom, as "Ouvrir" gives it, joins the session and is
    // planned with the options as they stand: a path with a blank copied,
    // "Tous les fichiers" handing BladeEnc the patterns of its folder (the
    // program's current folder). Starts at once unless a job runs or the
    // session is held.
    void ConvertToMp3();

    // Files given by name (full paths) join the session as one job, each
    // encoded alone whatever "Mono-Multiencodage" shows; those missing, not
    // regular files or not offered by the dialog are refused with their
    // reasons. A file the session is encoding or has waiting, however it
    // is spelled, is left out. Returns how many were taken.
    int addFiles(const QStringList &paths);

    // While held (a modal window of the program is open), no job starts:
    // what comes waits; release() lets them go. Holds nest.
    void hold();
    void release();

    // Stops the copy or the run in progress and drops the jobs waiting; the
    // session then ends "Encodage interrompu", keeping every MP3 finished.
    void stop();

    // A job is under way: from its start to the end of the session.
    bool isRunning() const { return running_; }
    // The session is not over: a job runs, or jobs wait.
    bool isActive() const { return open_; }
    // Files given whose job has not started.
    int waitingFiles() const;
    // Whether the last session ended because stop() asked it to.
    bool wasStopped() const { return stopped_; }

    // The files of the session (the last one, once it is over), in the
    // order they joined it: the files given and, once a chosen file's run
    // has ended, the others its patterns of "Tous les fichiers" took, as the
    // encoder named them.
    const QList<SessionFile> &files() const { return files_; }
    // The full path of files()[index]: an input of the patterns of "Tous
    // les fichiers" is named relative to its job's folder.
    QString pathOf(int index) const;

signals:
    // What a list of the session's files follows. A new session has begun:
    // files() is empty again.
    void opened();
    // files()[index] has joined the session.
    void fileAdded(int index);
    // files()[index] has changed state (its outcome included), or how far
    // it has gone (SessionFile::permille), a percent at a time.
    void fileChanged(int index);
    // The outcome of files()[index] is known (one signal a file).
    void fileFinished(int index);
    // The session is over, its outcome in the status line (one signal when
    // all are done).
    void ended();

private:
    // What the patterns of "Tous les fichiers" take in the chosen file's
    // folder, the chosen file among them.
    struct PatternInput {
        QString name;         // in the folder, as the encoder names it
        QString mp3;          // its MP3's path
        FileIdentity before;  // that MP3 when the run began
    };
    struct Job {
        bool chosen = false;           // from "Ouvrir"
        QList<int> files;              // the files given, in order
        bool oneRun = false;           // BladeEnc's own form over every file ready
        QString workingFolder;
        QList<PatternInput> patterns;  // a chosen file with "Tous les fichiers"
    };
    // The running side of a file, beside files_.
    struct Work {
        JobPlan plan;
        bool refusedByPlan = false;  // turned away before any work
        QString source;              // the file given, as JobChecks::fileKey tells files apart
        QStringList claims;          // the names it holds in the output folder
        FileIdentity before;         // its MP3 when its run began
        QString key;                 // its input, as the encoder's names are compared
        bool done = false;           // a "done" line named it
        std::optional<QString> reason;  // the encoder's, from its "failed" line
        bool othersWroteMp3 = false; // a "done" line gave its MP3 to another input
        bool inRun = false;          // its run has not ended
    };
    // The run in progress.
    struct Run {
        QList<int> files;
        bool allFiles = false;
        QString folder;
        CommandLine line;
        int permille = 0;
        int finishedBefore = 0;       // the files of the job finished when it began
        bool reported = false;        // the encoder wrote a progress line
        int linesFinished = 0;        // "done" and "failed" lines
        int filesFinished = 0;        // of its files, those a line named done or failed and still to judge
        int total = 0;                // inputs of the patterns
        QSet<QString> named;          // every input the encoder named
        QHash<QString, int> byInput;  // a file's key -> the file
        QHash<QString, int> byMp3;    // a file's MP3, as keyed -> the file
        JobChecks::EntryKeys keys;
        struct Line {
            QString input;
            QString output;
            std::optional<QString> reason;  // failed
        };
        QList<Line> others;           // lines naming inputs of the patterns
    };

    // Opens a new session when none is, forgetting the last one's files.
    void open();
    int addFile(const SessionFile &file, const Work &work);
    // A job has joined the session: its files wait.
    void queued(const Job &job);
    void planChosen(int index);
    void planNamed(int index, const EncoderSettings &settings, const QString &workingFolder);
    // Why `index` may not make or use these names of the output folder: one
    // is an MP3 another run of the session wrote or, unless `writtenOnly`,
    // a name another file of the session holds, running or waiting.
    std::optional<JobError> takenName(int index, const QStringList &names, bool writtenOnly) const;
    void claim(int index, const QStringList &names);
    void unclaim(int index);
    // What the patterns of "Tous les fichiers" take in `folder`, and why the
    // chosen file's job may not run them: one would make an MP3 another run
    // of the session wrote or, unless `writtenOnly`, a name another file of
    // the session holds.
    QList<PatternInput> patternsOf(const QString &folder) const;
    std::optional<JobError> patternConflict(int chosen, const QList<PatternInput> &patterns, bool writtenOnly) const;

    // Takes the work forward until a copy or a run is under way, or the
    // session is over.
    void next();
    void beginJob();
    void endJob();
    // Takes the file; true when a copy or a run is under way.
    bool take(int index);
    bool ready(int index);
    void copyProgressed(int permille);
    void copyEnded(OutputCopies::Result result);
    QList<QList<int>> runsOf(const QList<int> &ready);
    void launch(const QList<int> &files);
    void encoderReported(const EncoderEvent &event);
    void encoderFinished(const RunOutcome &outcome);
    int fileNamed(const QString &input);
    void judge(int index, const RunOutcome &outcome);
    // Whether a file of the run is judged as its line comes: in a run of
    // several files, its "done" line or a "failed" line with a reason.
    bool settlesAtItsLine(int index) const;
    // An input of the patterns besides the chosen file, as the encoder
    // named it: a row of its own, with its outcome.
    void addPatternInput(const QString &input, const QString &mp3, const std::optional<QString> &reason);
    // Those the encoder did not name, as the MP3 files it wrote tell.
    void recordPatternInputs();
    void setState(int index, SessionFile::State state);
    void setPermille(int index, int permille);
    void finish(int index, SessionFile::State state, const std::optional<JobError> &failure = std::nullopt);
    void fail(int index, const JobError &error) { finish(index, SessionFile::State::Failed, error); }
    // The file may be given again: it is finished, and its run (which
    // still reads it) has ended.
    void letGo(int index);
    void interruptWaiting();
    // The job's progress, and once it can be told, the time it still needs.
    QString progressText();
    void showProgress(const QString &text);
    void notices(int count);
    void close();

    JobWindow &window_;
    EncoderProcess &process_;
    JobState state_;
    CommandLine commandLine_;
    RunOutcome lastRun_;

    QList<SessionFile> files_;
    QList<Work> work_;
    QList<Job> jobs_;
    QHash<QString, int> claims_;   // a name of the output folder, as keyed -> the file holding it
    // An MP3 name the patterns of a chosen file's job make, until that job
    // ends: the job, and the input that makes it.
    struct PatternClaim {
        int job = -1;
        QString input;
    };
    QHash<QString, PatternClaim> patternClaims_;
    QHash<QString, int> written_;  // an MP3 the session wrote, as keyed -> the file that made it
    QHash<QString, int> active_;   // a file given and not finished, as JobChecks::fileKey tells -> the file

    int waiting_ = 0;              // files given whose job has not started
    int jobToEncode_ = 0;          // of the job's files, those the plan took
    int jobFinished_ = 0;          // and of those, the ones finished

    bool open_ = false;
    bool advancing_ = false;       // next() is under way
    bool running_ = false;
    bool stopRequested_ = false;
    bool stopped_ = false;
    int holds_ = 0;
    int job_ = -1;                 // the job under way
    int nextJob_ = 0;
    int cursor_ = 0;               // of the job's files, the next to take
    QList<int> ready_;             // files ready for the one run
    QList<QList<int>> runsLeft_;
    bool runsPlanned_ = false;
    int copying_ = -1;             // the file being copied
    Run run_;
    QString shownProgress_;
    TimeLeft jobLeft_;             // the job under way
    TimeLeft copyLeft_;            // the copy under way
    // The copies of the job, each locked shared until it ends, so that no
    // clean-up removes one while the encoder still has to read it.
    std::vector<FileLock> heldCopies_;
    // Last: destroyed first, it stops its thread while the rest still stands.
    BackgroundCopy copy_;
};
