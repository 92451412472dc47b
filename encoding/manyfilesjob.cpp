/*
 * Carries a job of several files through copying, encoding and judging, one asynchronous step at a
 * time. start() sets up a FileRun per planned file and next() walks current_ over them until a
 * copy or a run begins; copyEnded() and encoderFinished() then take the job on. With plan_.oneRun
 * the files are all prepared before a single launch, otherwise each is encoded before the next is
 * prepared. running_, copying_ and runningFiles_ tell which callbacks still count. A job closes
 * through finish() or end(), which emit ended().
 */
#include "manyfilesjob.h"

#include "encoderprocess.h"
#include "jobchecks.h"
#include "jobwindow.h"
#include "messages.h"

#include <QFileInfo>

#include <utility>

using progressline::Kind;

// Only the copy's signals are connected here; the encoder's events have to be handed to
// encoderReported() and encoderFinished() from outside.
ManyFilesJob::ManyFilesJob(JobWindow &window, EncoderProcess &process, JobState &state, QObject *parent)
    : QObject(parent), window_(window), process_(process), state_(state)
{
    connect(&copy_, &BackgroundCopy::progressed, this, &ManyFilesJob::copyProgressed);
    connect(&copy_, &BackgroundCopy::finished, this, &ManyFilesJob::copyEnded);
}

void ManyFilesJob::start(const ManyFilesPlan &plan)
{
    if (running_)
        return;
    running_ = true;
    plan_ = plan;
    files_.clear();
    runningFiles_.clear();
    current_ = 0;
    toEncode_ = 0;
    permille_ = 0;
    copying_ = false;
    stopRequested_ = false;
    shownProgress_.clear();
    commandLine_ = CommandLine();
    for (const ManyFilesPlan::File &file : plan_.files) {
        FileRun run;
        // A refused file starts out Failed, so next() passes over it, yet finish() still lists it.
        // With 5 files of which 2 are refused, toEncode_ is 3.
        if (file.refusal) {
            run.stage = FileRun::Stage::Failed;
            run.refused = true;
            run.failure = file.refusal;
        } else {
            ++toEncode_;
        }
        files_ << run;
    }
    // Stays empty until finish() finds an encoded file to name.
    state_.noms.clear();
    showProgress(progressText());
    next();
}

QStringList ManyFilesJob::chosenFiles() const
{
    QStringList files;
    if (running_) {
        for (const ManyFilesPlan::File &file : plan_.files)
            files << file.path;
    }
    return files;
}

void ManyFilesJob::stop()
{
    if (!running_)
        return;
    // Only a request: the job stays running until copyEnded(), encoderFinished() or next() sees
    // the flag and calls end().
    stopRequested_ = true;
    if (copying_)
        copy_.stop();
    else if (process_.isRunning())
        process_.stop();
}

void ManyFilesJob::next()
{
    // Files settled on the spot are handled by looping; starting a copy or a run returns, and its
    // callback resumes the walk.
    while (running_) {
        if (stopRequested_) {
            end();
            return;
        }
        if (current_ >= files_.size()) {
            // Every copy is made: the one run takes every file ready.
            if (plan_.oneRun)
                launchAll();
            else
                finish();
            return;
        }
        const ManyFilesPlan::File &file = plan_.files.at(current_);
        if (files_.at(current_).stage != FileRun::Stage::Waiting) {
            ++current_;
            continue;
        }
        const JobPlan &plan = file.plan;
        // An MP3 chosen in the output folder would be its own result.
        if (JobChecks::sameFile(file.path, state_.chemin + QLatin1Char('/') + plan.outputName)) {
            // The index passed is the failed file's; current_ has moved on by the next turn.
            failFile(current_++, JobError::of(JobError::Kind::WouldReplaceChosen));
            continue;
        }
        // The chosen file may already be the copy: copying it onto itself
        // would truncate it.
        if (plan.copy && !JobChecks::sameFile(file.path, plan.input)) {
            // Set before start(), because copyEnded() drops a result that comes while copying_ is
            // false.
            copying_ = true;
            copy_.start(state_.chemin, file.path, plan.state.nom1);
            return;
        }
        files_[current_].stage = FileRun::Stage::Ready;
        if (!plan_.oneRun) {
            launchOne(current_);
            return;
        }
        // In a one-run job a ready file only waits here; launchAll() picks it up by its stage.
        ++current_;
    }
}

void ManyFilesJob::copyProgressed(int permille)
{
    if (running_ && copying_ && !stopRequested_)
        showProgress(Messages::copying(permille));
}

void ManyFilesJob::copyEnded(OutputCopies::Result result)
{
    if (!running_ || !copying_)
        return;
    copying_ = false;
    if (stopRequested_) {
        end();
        return;
    }
    // current_ still points at the file copied: next() returned without advancing it.
    const JobState &planned = plan_.files.at(current_).plan.state;
    switch (result) {
    case OutputCopies::Result::Copied:
        // Kept for the whole job, since a one-run job reads its copies only after the last is
        // made; finish() and end() let them go.
        heldCopies_.push_back(copy_.takeHeld());
        fileReady();
        return;
    case OutputCopies::Result::Occupied:
        failFile(current_, JobError::copyRefused(JobError::Kind::CopyOccupied, planned.nom1, state_.chemin));
        break;
    case OutputCopies::Result::ForeignFile:
        failFile(current_, JobError::copyRefused(JobError::Kind::CopyForeignFile, planned.nom1, state_.chemin));
        break;
    case OutputCopies::Result::ForeignList:
        failFile(current_, JobError::copyRefused(JobError::Kind::CopyForeignList, OutputCopies::listName(), state_.chemin));
        break;
    case OutputCopies::Result::Failed:
    // A stop asked through stop() has returned above, so a Stopped that gets here counts as a
    // failed copy.
    case OutputCopies::Result::Stopped:
        failFile(current_, JobError::copyFailed(state_.chemin));
        break;
    }
    ++current_;
    showProgress(progressText());
    next();
}

// Does for a file just copied what the end of next()'s loop does for one that needs no copy.
void ManyFilesJob::fileReady()
{
    files_[current_].stage = FileRun::Stage::Ready;
    if (plan_.oneRun) {
        ++current_;
        next();
    } else {
        launchOne(current_);
    }
}

void ManyFilesJob::launch(const QList<int> &files, const CommandLine &line, const QString &folder)
{
    // The run's state is set before process_.start(): events that find runningFiles_ empty are
    // ignored.
    runningFiles_ = files;
    folder_ = folder;
    commandLine_ = line;
    permille_ = 0;
    // Cleared for each run, as judge() trusts the encoder's reports only if this run made some.
    reported_ = false;
    for (int index : files) {
        FileRun &file = files_[index];
        const JobPlan &plan = plan_.files.at(index).plan;
        file.stage = FileRun::Stage::Running;
        // An earlier MP3 of the same name stays until the encoder replaces
        // it; its identity tells afterwards whether this run wrote the file.
        file.before = identityOf(plan.state.noms);
        file.key = JobChecks::entryKey(folder_, plan.input);
    }
    showProgress(progressText());
    process_.start(line, folder);
}

void ManyFilesJob::launchOne(int index)
{
    const JobPlan &plan = plan_.files.at(index).plan;
    state_.nom = plan.input;
    launch({index}, plan.commandLine, plan.workingFolder);
}

void ManyFilesJob::launchAll()
{
    QList<int> ready;
    QStringList inputs;
    for (int i = 0; i < files_.size(); ++i) {
        // Files refused or failed during the copies are left out; if none is ready, nothing is
        // launched and finish() tells why.
        if (files_.at(i).stage == FileRun::Stage::Ready) {
            ready << i;
            inputs << plan_.files.at(i).plan.input;
        }
    }
    if (ready.isEmpty()) {
        finish();
        return;
    }
    launch(ready, plan_.oneRunLine(inputs), plan_.files.at(ready.first()).plan.workingFolder);
}

void ManyFilesJob::encoderReported(const EncoderEvent &event)
{
    if (!running_ || runningFiles_.isEmpty())
        return;
    // Any event counts, even Start: from then on judge() wants a Done for each file, and a clean
    // exit no longer suffices.
    reported_ = true;
    const auto fileNamed = [this](const QString &input) -> FileRun * {
        // One input: whatever the encoder names is that file.
        if (runningFiles_.size() == 1)
            return &files_[runningFiles_.first()];
        const QString key = JobChecks::entryKey(folder_, input);
        for (int index : runningFiles_) {
            if (files_.at(index).key == key)
                return &files_[index];
        }
        // A name matching no file of the run marks none, rather than crediting the wrong one.
        return nullptr;
    };
    switch (event.kind) {
    case Kind::Start:
        break;
    case Kind::Progress:
        permille_ = event.permille;
        break;
    case Kind::Done:
        if (FileRun *file = fileNamed(event.input))
            file->done = true;
        break;
    case Kind::Failed:
        if (FileRun *file = fileNamed(event.input))
            file->reason = event.detail;
        break;
    }
    showProgress(progressText());
}

void ManyFilesJob::encoderFinished(const RunOutcome &outcome)
{
    if (!running_ || runningFiles_.isEmpty())
        return;
    // Emptied before judging, so a second end of the same run is ignored and progressText() sees
    // no run in progress.
    const QList<int> ran = std::exchange(runningFiles_, {});
    if (stopRequested_) {
        end();
        return;
    }
    for (int index : ran)
        judge(index, outcome);
    permille_ = 0;
    if (plan_.oneRun) {
        finish();
        return;
    }
    ++current_;
    showProgress(progressText());
    next();
}

// Settles one file from what stands on disk, what the encoder said and how it ended, in that order
// of need: a run that never started fails it outright, then a stated reason is weighed, then the
// MP3 must be new and vouched for. If the encoder reports A done, then dies by a signal before B,
// A counts as encoded provided its MP3 was written, and B fails with that signal.
void ManyFilesJob::judge(int index, const RunOutcome &outcome)
{
    FileRun &file = files_[index];
    const QString &noms = plan_.files.at(index).plan.state.noms;
    const bool written = JobChecks::writtenOver(noms, file.before);
    if (outcome.kind == RunOutcome::Kind::NotStarted) {
        file.failure = JobError::notStarted(commandLine_.arguments.value(0), outcome.code);
    } else if (file.reason) {
        // Encoded, then its source could not be deleted: the MP3 counts,
        // the reason is told. Distinct files have distinct MP3s here (the
        // plan turns away a second one), so no other input wrote it.
        if (written && JobChecks::deletesSources(commandLine_))
            file.kept = file.reason;
        else
            file.failure = JobChecks::failureOf(file.reason, outcome);
    } else if (!written || !(reported_ ? file.done : outcome.succeeded())) {
        // An encoder without a progress channel vouches for its files only
        // by a clean exit.
        file.failure = JobChecks::failureOf(std::nullopt, outcome);
    }
    // `kept` alone does not fail a file; only `failure` decides.
    file.stage = file.failure ? FileRun::Stage::Failed : FileRun::Stage::Encoded;
}

void ManyFilesJob::failFile(int index, const JobError &error)
{
    files_[index].stage = FileRun::Stage::Failed;
    files_[index].failure = error;
}

int ManyFilesJob::filesFinished() const
{
    int finished = 0;
    for (const FileRun &file : files_) {
        // Refused files are left out to match toEncode_, which never counted them.
        if (!file.refused && (file.stage == FileRun::Stage::Encoded || file.stage == FileRun::Stage::Failed))
            ++finished;
    }
    return finished;
}

// With one run per file, 3 files to encode, one ended and the second at 500 permille, the result
// is (1000 + 500) / 3 = 500.
QString ManyFilesJob::progressText() const
{
    // At least 1, or a job whose files are all refused would divide by zero.
    const int total = std::max(toEncode_, 1);
    int permille = permille_;
    if (plan_.oneRun) {
        // Before its run, the job has only copied.
        if (runningFiles_.isEmpty())
            permille = 0;
    } else {
        // One run a file: the runs ended count whole, the one in progress as far as it got.
        permille = (filesFinished() * 1000 + (runningFiles_.isEmpty() ? 0 : permille_)) / total;
    }
    int finished = filesFinished();
    // Files the one run has finished, before it ends.
    if (plan_.oneRun) {
        // These are still at stage Running, so filesFinished() has not counted them and none is
        // counted twice.
        for (int index : runningFiles_) {
            if (files_.at(index).done || files_.at(index).reason)
                ++finished;
        }
    }
    return Messages::progressOfFiles(finished, toEncode_, permille);
}

void ManyFilesJob::showProgress(const QString &text)
{
    // The status line is written only when the text changes, however often the encoder reports.
    if (text != shownProgress_) {
        shownProgress_ = text;
        window_.setStatus(text);
    }
}

void ManyFilesJob::finish()
{
    QStringList notEncoded;
    QStringList kept;
    const FileRun *first = nullptr;
    int firstIndex = -1;
    for (int i = 0; i < files_.size(); ++i) {
        const FileRun &file = files_.at(i);
        const QString name = QFileInfo(plan_.files.at(i).path).fileName();
        if (file.stage == FileRun::Stage::Encoded) {
            // The first encoded file in the job's order gives state_.noms, whatever becomes of the
            // later ones.
            if (!first) {
                first = &file;
                firstIndex = i;
            }
            if (file.kept)
                kept << name + QStringLiteral(" : ") + *file.kept;
        } else if (file.failure) {
            notEncoded << Messages::notEncoded(name, *file.failure);
        }
    }
    if (!first) {
        // One reason for every file (one file given, an encoder missing):
        // said once, as for a file chosen alone.
        bool oneReason = true;
        // Failures compare by all their fields: one missing encoder gives equal errors, while two
        // refused files differ by `file` and are listed one by one.
        for (const FileRun &file : files_)
            oneReason = oneReason && file.failure == files_.first().failure;
        if (oneReason && files_.first().failure)
            window_.showFailure(*files_.first().failure);
        else
            window_.setStatus(Messages::noneEncoded(notEncoded));
        // The message is already shown; without a stop request end() adds none and only clears up.
        end();
        return;
    }
    state_.noms = plan_.files.at(firstIndex).plan.state.noms;
    QStringList notes;
    if (!notEncoded.isEmpty())
        notes << Messages::FilesNotEncoded + notEncoded.join(QStringLiteral(" ; "));
    if (!kept.isEmpty())
        notes << Messages::SourcesKept + kept.join(QStringLiteral(" ; "));
    window_.setStatus(Messages::encodedIn(state_.noms, notes));
    window_.setListenEnabled(true);
    heldCopies_.clear();
    // Cleared before ended() is emitted, so that a slot may call start() at once without being
    // turned away.
    running_ = false;
    emit ended();
}

// Closes a job that leaves no MP3 to listen to: noms is cleared even if files were encoded before
// the stop.
void ManyFilesJob::end()
{
    if (stopRequested_)
        window_.showFailure(JobError::of(JobError::Kind::Interrupted));
    state_.noms.clear();
    heldCopies_.clear();
    running_ = false;
    emit ended();
}
