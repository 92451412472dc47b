#include "encodingjob.h"

#include "filenames.h"
#include "jobchecks.h"
#include "jobwindow.h"
#include "messages.h"
#include "outputcopies.h"
#include "patterns.h"

using JobChecks::entryKey;
using JobChecks::sameFile;

namespace {

using progressline::Kind;

// How many files the patterns of "Tous les fichiers" give the encoder in
// `folder`, expanded as the encoder expands them.
int allFilesInputCount(const QString &folder)
{
    std::size_t count = 0;
    for (const char *pattern : contract::kAllFilesPatterns)
        count += contract::expandPattern(FileNames::encode(folder).toStdString() + '/' + pattern).size();
    return static_cast<int>(count);
}

}  // namespace

EncodingJob::EncodingJob(JobWindow &window, EncoderProcess &process, QObject *parent)
    : QObject(parent), window_(window), process_(process), many_(window, process, state_)
{
    connect(&process_, &EncoderProcess::reported, this, &EncodingJob::encoderReported);
    connect(&process_, &EncoderProcess::finished, this, &EncodingJob::encoderFinished);
    connect(&copy_, &BackgroundCopy::progressed, this, &EncodingJob::copyProgressed);
    connect(&copy_, &BackgroundCopy::finished, this, &EncodingJob::copyEnded);
    connect(&many_, &ManyFilesJob::ended, this, &EncodingJob::end);
}

void EncodingJob::ConvertToMp3()
{
    if (running_)
        return;
    running_ = true;
    lastWasMany_ = false;
    chosen_ = state_.nom;
    run_ = Run();
    shownProgress_.clear();
    window_.setBusy(true);
    window_.setListenEnabled(false);

    // The encoder runs in the program's current folder: the chosen file's,
    // when "Ouvrir" could make it so.
    plan_ = JobPlan::make(state_, window_.settings(), FileNames::currentFolder());
    if (plan_.pathRefused) {
        fail(JobError::of(JobError::Kind::BadPath));
        return;
    }
    state_.nom1 = plan_.state.nom1;
    for (int i = 0; i < plan_.namingNotices; ++i)
        window_.setStatus(Messages::NameChanged);
    if (plan_.oneFile)
        window_.selectOneFile();

    if (plan_.copy) {
        if (wouldReplace(state_.nom, plan_.outputName))
            return;
        // The chosen file may already be the copy: copying it onto itself
        // would truncate it.
        if (!sameFile(state_.nom, plan_.input)) {
            // The copy runs beside the event loop; the job goes on once it
            // has ended (copyEnded).
            run_.copying = true;
            copy_.start(state_.chemin, state_.nom, state_.nom1);
            return;
        }
    }
    launch();
}

void EncodingJob::convertMany(const QList<ManyFilesPlan::Chosen> &chosen)
{
    if (running_)
        return;
    running_ = true;
    lastWasMany_ = true;
    window_.setBusy(true);
    window_.setListenEnabled(false);
    many_.start(ManyFilesPlan::make(chosen, state_, window_.settings(), FileNames::currentFolder()));
}

QStringList EncodingJob::chosenFiles() const
{
    if (!running_)
        return {};
    return lastWasMany_ ? many_.chosenFiles() : QStringList{chosen_};
}

void EncodingJob::copyProgressed(int permille)
{
    if (running_ && run_.copying && !run_.stopRequested)
        showProgress(Messages::copying(permille));
}

void EncodingJob::copyEnded(OutputCopies::Result result)
{
    if (!running_ || !run_.copying)
        return;
    run_.copying = false;
    // Stopped, or stopped too late to keep the copy from its place: either
    // way the job ends here, and a copy in place is listed for the clean-up.
    if (run_.stopRequested) {
        fail(JobError::of(JobError::Kind::Interrupted));
        return;
    }
    switch (result) {
    case OutputCopies::Result::Copied:
        break;
    case OutputCopies::Result::Occupied:
        fail(JobError::copyRefused(JobError::Kind::CopyOccupied, state_.nom1, state_.chemin));
        return;
    case OutputCopies::Result::ForeignFile:
        fail(JobError::copyRefused(JobError::Kind::CopyForeignFile, state_.nom1, state_.chemin));
        return;
    case OutputCopies::Result::ForeignList:
        fail(JobError::copyRefused(JobError::Kind::CopyForeignList, OutputCopies::listName(), state_.chemin));
        return;
    case OutputCopies::Result::Failed:
    case OutputCopies::Result::Stopped:
        fail(JobError::copyFailed(state_.chemin));
        return;
    }
    launch();
}

void EncodingJob::launch()
{
    state_.nom = plan_.input;
    for (int i = 0; i < plan_.launchNotices; ++i)
        window_.setStatus(Messages::NameChanged);
    if (plan_.outputName.isEmpty()) {
        fail(JobError::of(JobError::Kind::BadPath));
        return;
    }
    if (!plan_.copy && wouldReplace(state_.nom, plan_.outputName))
        return;
    state_ = plan_.state;
    commandLine_ = plan_.commandLine;
    run_.allFiles = plan_.allFiles;

    // An earlier MP3 of the same name stays until the encoder replaces it;
    // its identity tells afterwards whether this run wrote the file.
    run_.before = identityOf(state_.noms);
    run_.folder = plan_.workingFolder;
    run_.chosen = entryKey(run_.folder, state_.nom);
    if (run_.allFiles)
        run_.total = allFilesInputCount(run_.folder);
    process_.start(commandLine_, plan_.workingFolder);
}

bool EncodingJob::wouldReplace(const QString &chosen, const QString &outputName)
{
    // An MP3 chosen in the output folder would be its own result.
    if (outputName.isEmpty() || !sameFile(chosen, state_.chemin + QLatin1Char('/') + outputName))
        return false;
    fail(JobError::of(JobError::Kind::WouldReplaceChosen));
    return true;
}

void EncodingJob::stop()
{
    if (!running_)
        return;
    if (lastWasMany_) {
        many_.stop();
        return;
    }
    if (run_.copying) {
        run_.stopRequested = true;
        copy_.stop();
        return;
    }
    if (!process_.isRunning())
        return;
    run_.stopRequested = true;
    process_.stop();
}

void EncodingJob::encoderReported(const EncoderEvent &event)
{
    if (!running_)
        return;
    if (lastWasMany_) {
        many_.encoderReported(event);
        return;
    }
    run_.reported = true;
    if (!event.input.isEmpty() && !run_.inputs.contains(event.input))
        run_.inputs << event.input;
    switch (event.kind) {
    case Kind::Start:
        break;
    case Kind::Progress:
        run_.permille = event.permille;
        break;
    case Kind::Done:
        ++run_.finished;
        // Named now, while the folders it is named through are as they were.
        if (isChosen(event.input))
            run_.chosenDone = true;
        else if (entryKey(run_.folder, event.detail) == entryKey(run_.folder, state_.noms))
            run_.othersWroteNoms = true;
        break;
    case Kind::Failed:
        ++run_.finished;
        run_.failures.append({event.input, event.detail, isChosen(event.input)});
        break;
    }
    showProgress(progressText());
}

void EncodingJob::showProgress(const QString &text)
{
    if (text != shownProgress_) {
        shownProgress_ = text;
        window_.setStatus(text);
    }
}

QString EncodingJob::progressText() const
{
    if (!run_.allFiles)
        return Messages::progress(run_.permille);
    const int total = std::max(run_.total, static_cast<int>(run_.inputs.size()));
    return Messages::progressOfFiles(std::min(run_.finished, total), total, run_.permille);
}

void EncodingJob::encoderFinished(const RunOutcome &outcome)
{
    if (!running_)
        return;
    lastRun_ = outcome;
    if (lastWasMany_) {
        many_.encoderFinished(outcome);
        return;
    }
    if (run_.stopRequested) {
        fail(JobError::of(JobError::Kind::Interrupted));
        return;
    }
    if (outcome.kind == RunOutcome::Kind::NotStarted) {
        fail(JobError::notStarted(commandLine_.arguments.value(0), outcome.code));
        return;
    }
    // The MP3 counts only when this run wrote it: a file that was already
    // there, unchanged, is no result.
    const bool written = JobChecks::writtenOver(state_.noms, run_.before);
    const std::optional<QString> reason = chosenFailure();
    const std::optional<QString> kept = sourceKept(reason, written);
    QStringList others;
    if (!run_.allFiles) {
        if (!kept && (!outcome.succeeded() || !written)) {
            failWith(reason, outcome);
            return;
        }
    } else {
        // The chosen file decides, and it must be known to be encoded: an
        // MP3 of its name may be another input's ("song.wav" beside the
        // chosen "song.aif"). An encoder without a progress channel vouches
        // for it only by a clean exit. The others that failed are named.
        const bool chosenEncoded = run_.reported ? run_.chosenDone : outcome.succeeded();
        if (!kept && (outcome.kind != RunOutcome::Kind::Exited || !written || reason || !chosenEncoded)) {
            failWith(reason, outcome);
            return;
        }
        for (const Run::Failure &failure : run_.failures) {
            if (!failure.chosen)
                others << failure.input;
        }
    }
    QStringList notes;
    if (!others.isEmpty())
        notes << Messages::FilesNotEncoded + others.join(QStringLiteral(", "));
    if (kept)
        notes << Messages::SourceKept + *kept;
    window_.setStatus(Messages::encodedIn(state_.noms, notes));
    window_.setListenEnabled(true);
    end();
}

std::optional<QString> EncodingJob::sourceKept(const std::optional<QString> &reason, bool written) const
{
    // The encoder wrote the chosen file's MP3 (no other input did: it
    // would have said so on a "done" line), then failed it: only deleting
    // the source comes after the MP3 is in place.
    if (!reason || !written || !JobChecks::deletesSources(commandLine_) || run_.othersWroteNoms)
        return std::nullopt;
    return reason;
}

bool EncodingJob::isChosen(const QString &input) const
{
    return !input.isEmpty() && entryKey(run_.folder, input) == run_.chosen;
}

std::optional<QString> EncodingJob::chosenFailure() const
{
    for (const Run::Failure &failure : run_.failures) {
        if (failure.chosen)
            return failure.reason;
    }
    // One file was handed over: whatever failed was that file.
    if (!run_.allFiles && !run_.failures.isEmpty())
        return run_.failures.last().reason;
    return std::nullopt;
}

void EncodingJob::failWith(const std::optional<QString> &reason, const RunOutcome &outcome)
{
    fail(JobChecks::failureOf(reason, outcome));
}

void EncodingJob::fail(const JobError &error)
{
    window_.showFailure(error);
    state_.noms.clear();
    end();
}

void EncodingJob::end()
{
    copy_.release();
    running_ = false;
    window_.setBusy(false);
    emit ended();
}
