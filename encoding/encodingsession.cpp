#include "encodingsession.h"

#include "argumentroom.h"
#include "encoderprocess.h"
#include "filenames.h"
#include "jobchecks.h"
#include "jobwindow.h"
#include "messages.h"
#include "opencommand.h"
#include "outputcopies.h"
#include "patterns.h"
#include "sessionreport.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <utility>

using progressline::Kind;
using State = SessionFile::State;

namespace {

// Names of the output folder as the session tells them apart: whatever
// their case, as a folder on a memory stick would.
QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// How a file that makes the same name is named to the user: by its name,
// or by its path when it bears the same name as the file refused.
QString shownAs(const QString &path, const QString &refusedName)
{
    return fileName(path) == refusedName ? path : fileName(path);
}

// The names a file's plan takes in the output folder: its MP3, and its copy.
QStringList namesOf(const JobPlan &plan)
{
    return plan.copy ? QStringList{plan.outputName, plan.state.nom1} : QStringList{plan.outputName};
}

JobError copyError(OutputCopies::Result result, const QString &name, const QString &folder)
{
    switch (result) {
    case OutputCopies::Result::Occupied:
        return JobError::copyRefused(JobError::Kind::CopyOccupied, name, folder);
    case OutputCopies::Result::ForeignFile:
        return JobError::copyRefused(JobError::Kind::CopyForeignFile, name, folder);
    case OutputCopies::Result::ForeignList:
        return JobError::copyRefused(JobError::Kind::CopyForeignList, OutputCopies::listName(), folder);
    case OutputCopies::Result::Copied:
    case OutputCopies::Result::Failed:
    case OutputCopies::Result::Stopped:
        break;
    }
    return JobError::copyFailed(folder);
}

// Runs the work forward once, however often it is asked meanwhile.
class Once {
public:
    explicit Once(bool &busy) : busy_(busy), first_(!busy) { busy_ = true; }
    ~Once()
    {
        if (first_)
            busy_ = false;
    }
    bool first() const { return first_; }

private:
    bool &busy_;
    bool first_;
};

}  // namespace

EncodingSession::EncodingSession(JobWindow &window, EncoderProcess &process, QObject *parent)
    : QObject(parent), window_(window), process_(process)
{
    connect(&process_, &EncoderProcess::reported, this, &EncodingSession::encoderReported);
    connect(&process_, &EncoderProcess::finished, this, &EncodingSession::encoderFinished);
    connect(&copy_, &BackgroundCopy::progressed, this, &EncodingSession::copyProgressed);
    connect(&copy_, &BackgroundCopy::finished, this, &EncodingSession::copyEnded);
}

EncodingSession::~EncodingSession() = default;

// ------------------------------------------------------------ the files come

void EncodingSession::open()
{
    if (open_)
        return;
    open_ = true;
    stopRequested_ = stopped_ = false;
    files_.clear();
    work_.clear();
    jobs_.clear();
    claims_.clear();
    patternClaims_.clear();
    written_.clear();
    active_.clear();
    job_ = -1;
    nextJob_ = 0;
    waiting_ = 0;
    emit opened();
}

int EncodingSession::addFile(const SessionFile &file, const Work &work)
{
    files_ << file;
    work_ << work;
    const int index = static_cast<int>(files_.size()) - 1;
    if (!work.source.isEmpty())
        active_.insert(work.source, index);
    emit fileAdded(index);
    return index;
}

void EncodingSession::ConvertToMp3()
{
    open();
    Job job;
    job.chosen = true;
    // The encoder runs in the program's current folder: the chosen file's,
    // when "Ouvrir" could make it so.
    job.workingFolder = FileNames::currentFolder();
    SessionFile file;
    file.path = state_.nom;
    file.job = static_cast<int>(jobs_.size());
    Work work;
    work.source = JobChecks::fileKey(state_.nom);
    work.plan = JobPlan::make(state_, window_.settings(), job.workingFolder);
    job.files << addFile(file, work);
    jobs_ << job;
    planChosen(job.files.first());
    queued(jobs_.last());
    next();
}

int EncodingSession::addFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return 0;
    open();
    // Each file as if chosen alone in "Un seul fichier".
    EncoderSettings settings = window_.settings();
    settings.fileCount = FileCount::OneFile;
    Job job;
    job.workingFolder = FileNames::currentFolder();
    QSet<QString> given;
    for (const QString &path : paths) {
        const QString source = JobChecks::fileKey(path);
        if (active_.contains(source) || given.contains(source))
            continue;
        given.insert(source);
        SessionFile file;
        file.path = path;
        file.job = static_cast<int>(jobs_.size());
        Work work;
        work.source = source;
        const int index = addFile(file, work);
        job.files << index;
        planNamed(index, settings, job.workingFolder);
    }
    if (job.files.isEmpty())
        return 0;
    job.oneRun = settings.encoder.value_or(EncoderKind::BladeEnc) == EncoderKind::BladeEnc && job.files.size() > 1;
    jobs_ << job;
    queued(jobs_.last());
    next();
    return static_cast<int>(job.files.size());
}

void EncodingSession::queued(const Job &job)
{
    for (int index : job.files) {
        if (files_.at(index).state == State::Waiting)
            ++waiting_;
    }
}

void EncodingSession::planChosen(int index)
{
    Work &work = work_[index];
    const JobPlan &plan = work.plan;
    // A path or a name the plan refuses is told when the job takes it, as
    // a job on one file always told it.
    if (plan.pathRefused || plan.outputName.isEmpty())
        return;
    files_[index].mp3 = plan.state.noms;
    std::optional<JobError> refusal = takenName(index, namesOf(plan), false);
    const QList<PatternInput> patterns = plan.allFiles ? patternsOf(plan.workingFolder) : QList<PatternInput>();
    if (!refusal)
        refusal = patternConflict(index, patterns, false);
    if (refusal) {
        work.refusedByPlan = true;
        fail(index, *refusal);
        return;
    }
    // Until the job ends: its run may make any of them.
    for (const PatternInput &input : patterns)
        patternClaims_.insert(nameKey(fileName(input.mp3)),
                              {files_.at(index).job, QDir(plan.workingFolder).filePath(input.name)});
    claim(index, namesOf(plan));
}

void EncodingSession::planNamed(int index, const EncoderSettings &settings, const QString &workingFolder)
{
    Work &work = work_[index];
    SessionFile &file = files_[index];
    const QString name = fileName(file.path);
    std::optional<JobError> refusal = OpenCommand::refusalOf(file.path);
    if (!refusal)
        refusal = OpenCommand::notOffered(name, settings.encoder == EncoderKind::Plugger);
    if (!refusal) {
        JobState one = state_;
        one.nom = file.path;
        work.plan = JobPlan::make(one, settings, workingFolder);
        if (work.plan.pathRefused || work.plan.outputName.isEmpty())
            refusal = JobError::refused(JobError::Kind::BadPath, name);
    }
    if (!refusal) {
        file.mp3 = work.plan.state.noms;
        refusal = takenName(index, namesOf(work.plan), false);
    }
    if (refusal) {
        work.refusedByPlan = true;
        fail(index, *refusal);
        return;
    }
    claim(index, namesOf(work.plan));
}

std::optional<JobError> EncodingSession::takenName(int index, const QStringList &names, bool writtenOnly) const
{
    const QString name = fileName(files_.at(index).path);
    const auto sameMp3 = [&](const QString &holder) {
        return JobError::refused(JobError::Kind::SameMp3, name, shownAs(holder, name));
    };
    for (const QString &held : names) {
        const QString key = nameKey(held);
        if (const int maker = written_.value(key, -1); maker >= 0 && maker != index)
            return sameMp3(pathOf(maker));
        if (writtenOnly)
            continue;
        if (const int holder = claims_.value(key, -1); holder >= 0 && holder != index)
            return sameMp3(pathOf(holder));
        if (const auto pattern = patternClaims_.constFind(key); pattern != patternClaims_.cend())
            return sameMp3(pattern->input);
    }
    return std::nullopt;
}

QString EncodingSession::pathOf(int index) const
{
    const SessionFile &file = files_.at(index);
    // An input of the patterns is named relative to its job's folder.
    return file.takenByPatterns ? QDir(jobs_.at(file.job).workingFolder).filePath(file.path) : file.path;
}

void EncodingSession::claim(int index, const QStringList &names)
{
    for (const QString &name : names) {
        const QString key = nameKey(name);
        claims_.insert(key, index);
        work_[index].claims << key;
    }
}

void EncodingSession::unclaim(int index)
{
    for (const QString &key : std::exchange(work_[index].claims, {})) {
        if (claims_.value(key, -1) == index)
            claims_.remove(key);
    }
}

QList<EncodingSession::PatternInput> EncodingSession::patternsOf(const QString &folder) const
{
    QList<PatternInput> inputs;
    for (const char *pattern : contract::kAllFilesPatterns) {
        for (const std::string &path : contract::expandPattern(FileNames::encode(folder).toStdString() + '/' + pattern)) {
            const QString name = fileName(FileNames::decode(QByteArray::fromStdString(path)));
            inputs.append({name, state_.chemin + QLatin1Char('/') + JobPlan::mp3Name(name), {}});
        }
    }
    return inputs;
}

std::optional<JobError> EncodingSession::patternConflict(int chosen, const QList<PatternInput> &patterns,
                                                          bool writtenOnly) const
{
    const QString folder = work_.at(chosen).plan.workingFolder;
    JobChecks::EntryKeys keys;
    const QString chosenKey = keys.of(folder, files_.at(chosen).path);
    for (const PatternInput &input : patterns) {
        // The chosen file's own MP3, and one another input of the same run
        // makes, are the encoder's to tell apart.
        if (keys.of(folder, input.name) == chosenKey)
            continue;
        const QString key = nameKey(fileName(input.mp3));
        int holder = written_.value(key, -1);
        if (holder < 0 && !writtenOnly)
            holder = claims_.value(key, -1);
        if (holder >= 0 && holder != chosen)
            return JobError::refused(JobError::Kind::SameMp3, input.name, shownAs(pathOf(holder), input.name));
    }
    return std::nullopt;
}

void EncodingSession::hold()
{
    ++holds_;
}

void EncodingSession::release()
{
    if (holds_ > 0 && --holds_ == 0)
        next();
}

void EncodingSession::stop()
{
    if (!open_)
        return;
    stopRequested_ = stopped_ = true;
    if (copying_ >= 0)
        copy_.stop();
    else if (!run_.files.isEmpty())
        process_.stop();
    else
        next();
}

// ----------------------------------------------------- the work goes forward

void EncodingSession::next()
{
    const Once once(advancing_);
    if (!once.first())
        return;
    while (open_) {
        // A copy or a run is under way: its end takes the work on.
        if (copying_ >= 0 || !run_.files.isEmpty())
            return;
        // (close() ends the session; a slot of ended() may open the next
        // one, which the loop then takes on.)
        if (stopRequested_) {
            interruptWaiting();
            close();
            continue;
        }
        if (job_ < 0) {
            if (nextJob_ >= jobs_.size()) {
                close();
                continue;
            }
            if (holds_ > 0) {
                // A modal window is open: the next job waits for it, and the
                // window takes input meanwhile.
                if (running_) {
                    running_ = false;
                    window_.setBusy(false);
                }
                return;
            }
            job_ = nextJob_++;
            beginJob();
            continue;
        }
        const Job &job = jobs_.at(job_);
        if (cursor_ < job.files.size()) {
            const int index = job.files.at(cursor_);
            if (files_.at(index).state != State::Waiting)
                ++cursor_;
            else if (take(index))
                return;
            continue;
        }
        if (job.oneRun && !runsPlanned_) {
            runsLeft_ = runsOf(std::exchange(ready_, {}));
            runsPlanned_ = true;
        }
        if (!runsLeft_.isEmpty()) {
            launch(runsLeft_.takeFirst());
            return;
        }
        endJob();
    }
}

void EncodingSession::beginJob()
{
    const Job &job = jobs_.at(job_);
    cursor_ = 0;
    ready_.clear();
    runsLeft_.clear();
    runsPlanned_ = false;
    shownProgress_.clear();
    jobLeft_.restart();
    jobToEncode_ = 0;
    jobFinished_ = 0;
    for (int index : job.files) {
        if (files_.at(index).state == State::Waiting)
            --waiting_;
        if (!work_.at(index).refusedByPlan)
            ++jobToEncode_;
    }
    if (!running_) {
        running_ = true;
        window_.setBusy(true);
        window_.setListenEnabled(false);
    }
    // Several files are counted from the start.
    if (job.files.size() > 1)
        showProgress(progressText());
}

void EncodingSession::endJob()
{
    // The names the patterns held go with their job; the MP3 files its run
    // made are the session's (written_).
    patternClaims_.removeIf([this](const auto &claim) { return claim.value().job == job_; });
    heldCopies_.clear();
    copy_.release();
    job_ = -1;
}

// (take, ready and launch hold copies, not references: a slot of the
// signals they emit may add files.)
bool EncodingSession::take(int index)
{
    const Job job = jobs_.at(job_);
    const JobPlan plan = work_.at(index).plan;
    const QString path = files_.at(index).path;
    if (job.chosen) {
        if (plan.pathRefused) {
            ++cursor_;
            fail(index, JobError::of(JobError::Kind::BadPath));
            return false;
        }
        state_.nom1 = plan.state.nom1;
    }
    if (job.files.size() == 1)
        notices(plan.namingNotices);
    if (job.chosen && plan.oneFile)
        window_.selectOneFile();
    // An MP3 chosen in the output folder would be its own result.
    if (!plan.outputName.isEmpty()
        && JobChecks::sameFile(path, state_.chemin + QLatin1Char('/') + plan.outputName)) {
        ++cursor_;
        fail(index, JobError::of(JobError::Kind::WouldReplaceChosen));
        return false;
    }
    // The file chosen may already be the copy: copying it onto itself would
    // truncate it. The copy runs beside the event loop; the job goes on once
    // it has ended (copyEnded).
    if (plan.copy && !JobChecks::sameFile(path, plan.input)) {
        copying_ = index;
        copyLeft_.restart();
        copy_.start(state_.chemin, path, plan.state.nom1);
        setState(index, State::Copying);
        return true;
    }
    return ready(index);
}

bool EncodingSession::ready(int index)
{
    ++cursor_;
    const JobPlan plan = work_.at(index).plan;
    const bool alone = jobs_.at(job_).files.size() == 1;
    setState(index, State::Waiting);
    if (alone) {
        state_.nom = plan.input;
        notices(plan.launchNotices);
    }
    if (plan.outputName.isEmpty()) {
        fail(index, JobError::of(JobError::Kind::BadPath));
        return false;
    }
    // No run replaces an MP3 another run of the session wrote, whatever
    // came since the plan.
    if (const std::optional<JobError> taken = takenName(index, {plan.outputName}, true)) {
        fail(index, *taken);
        return false;
    }
    if (plan.allFiles) {
        jobs_[job_].patterns = patternsOf(plan.workingFolder);
        if (const std::optional<JobError> conflict = patternConflict(index, jobs_.at(job_).patterns, true)) {
            fail(index, *conflict);
            return false;
        }
    }
    if (jobs_.at(job_).oneRun) {
        ready_ << index;
        return false;
    }
    launch({index});
    return true;
}

void EncodingSession::copyProgressed(int permille)
{
    if (copying_ < 0 || stopRequested_)
        return;
    setPermille(copying_, permille);
    const std::optional<qint64> left = copyLeft_.after(permille);
    showProgress(Messages::copying(permille) + (left ? Messages::timeLeft(*left) : QString()));
}

void EncodingSession::copyEnded(OutputCopies::Result result)
{
    if (copying_ < 0)
        return;
    const int index = std::exchange(copying_, -1);
    // Stopped, or stopped too late to keep the copy from its place: either
    // way the session ends here, and a copy in place is listed for the
    // clean-up.
    if (stopRequested_) {
        fail(index, JobError::of(JobError::Kind::Interrupted));
        next();
        return;
    }
    if (result == OutputCopies::Result::Copied) {
        heldCopies_.push_back(copy_.takeHeld());
        if (ready(index))
            return;
    } else {
        ++cursor_;
        fail(index, copyError(result, work_.at(index).plan.state.nom1, state_.chemin));
    }
    if (jobs_.at(job_).files.size() > 1)
        showProgress(progressText());
    next();
}

QList<QList<int>> EncodingSession::runsOf(const QList<int> &ready)
{
    QList<QList<int>> runs;
    if (ready.isEmpty())
        return runs;
    // What every run carries besides its inputs ("--" before names that
    // could be read as patterns).
    const JobPlan &first = work_.at(ready.first()).plan;
    const QStringList fixedArguments = JobPlan::bladeEncLine(first.state, first.switches, {}).arguments;
    qsizetype fixed = ArgumentRoom::costOf(QStringLiteral("--"));
    for (const QString &argument : fixedArguments)
        fixed += ArgumentRoom::costOf(argument);
    const qsizetype room = ArgumentRoom::available();
    QList<int> run;
    qsizetype size = fixed;
    for (int index : ready) {
        const QString &input = work_.at(index).plan.input;
        const qsizetype cost = ArgumentRoom::costOf(input);
        if (ArgumentRoom::tooLong(input) || fixed + cost > room) {
            fail(index, JobError::notStarted(fixedArguments.value(0), E2BIG));
            continue;
        }
        if (size + cost > room) {
            runs << std::exchange(run, {});
            size = fixed;
        }
        run << index;
        size += cost;
    }
    if (!run.isEmpty())
        runs << run;
    return runs;
}

void EncodingSession::launch(const QList<int> &files)
{
    run_ = Run();
    run_.files = files;
    run_.finishedBefore = jobFinished_;
    if (files.size() == 1) {
        const JobPlan &plan = work_.at(files.first()).plan;
        run_.line = plan.commandLine;
        run_.folder = plan.workingFolder;
        run_.allFiles = plan.allFiles;
        state_ = plan.state;
    } else {
        QStringList inputs;
        for (int index : files)
            inputs << work_.at(index).plan.input;
        const JobPlan &first = work_.at(files.first()).plan;
        run_.line = JobPlan::bladeEncLine(first.state, first.switches, inputs);
        run_.folder = jobs_.at(job_).workingFolder;
    }
    for (int index : files) {
        Work &work = work_[index];
        // An earlier MP3 of the same name stays until the encoder replaces
        // it; its identity tells afterwards whether this run wrote the file.
        work.before = identityOf(files_.at(index).mp3);
        work.key = run_.keys.of(run_.folder, work.plan.input);
        work.done = false;
        work.reason.reset();
        work.othersWroteMp3 = false;
        work.inRun = true;
        run_.byInput.insert(work.key, index);
        run_.byMp3.insert(run_.keys.of(run_.folder, files_.at(index).mp3), index);
    }
    if (run_.allFiles) {
        Job &patterned = jobs_[job_];
        for (PatternInput &input : patterned.patterns)
            input.before = identityOf(input.mp3);
        run_.total = static_cast<int>(patterned.patterns.size());
    }
    commandLine_ = run_.line;
    if (jobs_.at(job_).files.size() > 1)
        showProgress(progressText());
    process_.start(run_.line, run_.folder);
    // The encoder takes the files of a run in turn: the others wait until
    // it names them.
    setState(files.first(), State::Encoding);
}

// ------------------------------------------------------- the encoder tells

int EncodingSession::fileNamed(const QString &input)
{
    // One file handed over: whatever the encoder names is that file.
    if (run_.files.size() == 1 && !run_.allFiles)
        return run_.files.first();
    if (input.isEmpty())
        return -1;
    return run_.byInput.value(run_.keys.of(run_.folder, input), -1);
}

void EncodingSession::encoderReported(const EncoderEvent &event)
{
    if (run_.files.isEmpty())
        return;
    run_.reported = true;
    if (!event.input.isEmpty())
        run_.named.insert(event.input);
    const int index = fileNamed(event.input);
    switch (event.kind) {
    case Kind::Start:
        if (index >= 0)
            setState(index, State::Encoding);
        break;
    case Kind::Progress:
        run_.permille = event.permille;
        if (run_.files.size() == 1 && !run_.allFiles)
            setPermille(run_.files.first(), event.permille);
        break;
    case Kind::Done:
    case Kind::Failed: {
        ++run_.linesFinished;
        const bool done = event.kind == Kind::Done;
        if (index >= 0) {
            Work &work = work_[index];
            const bool firstLine = !work.done && !work.reason;
            if (done)
                work.done = true;
            else
                work.reason = event.detail;
            if (settlesAtItsLine(index))
                // Judged on its own line and MP3: the run's end tells
                // nothing more of it (a crash only of a reasonless failure,
                // which waits for the end).
                judge(index, RunOutcome{RunOutcome::Kind::Exited, 0});
            else if (firstLine)
                ++run_.filesFinished;
        } else if (run_.allFiles) {
            const std::optional<QString> reason = done ? std::nullopt : std::optional<QString>(event.detail);
            run_.others.append({event.input, done ? event.detail : QString(), reason});
            addPatternInput(event.input, done ? event.detail : QString(), reason);
        }
        // Named now, while the folders it is named through are as they were.
        if (done) {
            if (const int maker = run_.byMp3.value(run_.keys.of(run_.folder, event.detail), -1);
                maker >= 0 && maker != index)
                work_[maker].othersWroteMp3 = true;
        }
        break;
    }
    }
    showProgress(progressText());
}

bool EncodingSession::settlesAtItsLine(int index) const
{
    const Work &work = work_.at(index);
    return run_.files.size() > 1 && !files_.at(index).finished()
        && (work.done || (work.reason && !work.reason->trimmed().isEmpty()));
}

void EncodingSession::encoderFinished(const RunOutcome &outcome)
{
    if (run_.files.isEmpty())
        return;
    lastRun_ = outcome;
    for (int index : run_.files) {
        work_[index].inRun = false;
        if (files_.at(index).finished())
            letGo(index);
        else if (!stopRequested_)
            judge(index, outcome);
        else if (work_.at(index).done && JobChecks::writtenOver(files_.at(index).mp3, work_.at(index).before))
            finish(index, State::Encoded);
        else
            fail(index, JobError::of(JobError::Kind::Interrupted));
    }
    if (run_.allFiles)
        recordPatternInputs();
    run_ = Run();
    next();
}

void EncodingSession::judge(int index, const RunOutcome &outcome)
{
    const Work &work = work_.at(index);
    if (outcome.kind == RunOutcome::Kind::NotStarted) {
        fail(index, JobError::notStarted(run_.line.arguments.value(0), outcome.code));
        return;
    }
    // The MP3 counts only when this run wrote it: a file that was already
    // there, unchanged, is no result.
    const bool written = JobChecks::writtenOver(files_.at(index).mp3, work.before);
    // Whatever the file's outcome, an MP3 this run wrote stays the
    // session's: its source may be gone already.
    if (written)
        written_.insert(nameKey(fileName(files_.at(index).mp3)), index);
    if (work.reason) {
        // Encoded, then its source could not be deleted (only deleting the
        // source comes after the MP3 is in place): the MP3 counts and the
        // reason is told, unless another input made that MP3.
        if (written && JobChecks::deletesSources(run_.line) && !work.othersWroteMp3) {
            files_[index].kept = work.reason;
            finish(index, State::Encoded);
        } else {
            fail(index, JobChecks::failureOf(work.reason, outcome));
        }
        return;
    }
    // An encoder without a progress channel vouches for its files only by a
    // clean exit.
    const bool vouched = run_.reported ? work.done : outcome.succeeded();
    bool encoded = written && vouched;
    if (run_.allFiles)
        // The other inputs may fail: only a crash tells against the chosen file.
        encoded = encoded && outcome.kind == RunOutcome::Kind::Exited;
    else if (run_.files.size() == 1)
        // Alone in its run: the run's end is the file's.
        encoded = written && outcome.succeeded();
    if (encoded)
        finish(index, State::Encoded);
    else
        fail(index, JobChecks::failureOf(std::nullopt, outcome));
}

void EncodingSession::addPatternInput(const QString &input, const QString &mp3,
                                      const std::optional<QString> &reason)
{
    SessionFile file;
    file.path = input;
    file.job = job_;
    file.takenByPatterns = true;
    file.mp3 = mp3;
    const int index = addFile(file, Work());
    if (reason)
        fail(index, JobChecks::failureOf(reason, RunOutcome{RunOutcome::Kind::Exited, 0}));
    else
        finish(index, State::Encoded);
}

void EncodingSession::recordPatternInputs()
{
    QSet<QString> named;
    for (const Run::Line &line : run_.others)
        named.insert(run_.keys.of(run_.folder, line.input));
    // An encoder without a progress channel names nothing: the MP3 files
    // this run wrote tell what it encoded. The chosen file's MP3, when it
    // counts for the chosen file, counts once.
    const SessionFile &chosenFile = files_.at(run_.files.first());
    const QString chosen = run_.keys.of(run_.folder, chosenFile.path);
    const QString chosenMp3 = chosenFile.state == State::Encoded ? run_.keys.of(run_.folder, chosenFile.mp3) : QString();
    const QList<PatternInput> patterns = jobs_.at(job_).patterns;
    for (const PatternInput &input : patterns) {
        const QString key = run_.keys.of(run_.folder, input.name);
        if (key == chosen || named.contains(key) || run_.keys.of(run_.folder, input.mp3) == chosenMp3
            || !JobChecks::writtenOver(input.mp3, input.before))
            continue;
        addPatternInput(input.name, input.mp3, std::nullopt);
    }
}

void EncodingSession::setState(int index, State state)
{
    if (files_.at(index).state == state || files_.at(index).finished())
        return;
    files_[index].state = state;
    files_[index].permille = -1;
    emit fileChanged(index);
}

void EncodingSession::setPermille(int index, int permille)
{
    SessionFile &file = files_[index];
    // Told a percent at a time.
    if (file.finished() || (file.permille >= 0 && file.permille / 10 == permille / 10))
        return;
    file.permille = permille;
    emit fileChanged(index);
}

void EncodingSession::finish(int index, State state, const std::optional<JobError> &failure)
{
    SessionFile &file = files_[index];
    if (file.finished())
        return;
    file.failure = failure;
    file.state = state;
    file.permille = -1;
    const Work &work = work_.at(index);
    if (!work.inRun)
        letGo(index);
    if (state == State::Encoded)
        written_.insert(nameKey(fileName(file.mp3)), index);
    else
        unclaim(index);
    if (job_ >= 0 && file.job == job_ && !file.takenByPatterns && !work.refusedByPlan)
        ++jobFinished_;
    emit fileChanged(index);
    emit fileFinished(index);
}

void EncodingSession::letGo(int index)
{
    const QString &source = work_.at(index).source;
    if (!source.isEmpty() && active_.value(source, -1) == index)
        active_.remove(source);
}

void EncodingSession::interruptWaiting()
{
    for (int index = 0; index < files_.size(); ++index) {
        if (!files_.at(index).finished())
            fail(index, JobError::of(JobError::Kind::Interrupted));
    }
    nextJob_ = static_cast<int>(jobs_.size());
    waiting_ = 0;
}

// -------------------------------------------------------------- the status

int EncodingSession::waitingFiles() const
{
    return waiting_;
}

QString EncodingSession::progressText()
{
    QString text;
    int permille = run_.permille;
    if (run_.allFiles) {
        const int total = std::max(run_.total, static_cast<int>(run_.named.size()));
        text = Messages::progressOfFiles(std::min(run_.linesFinished, total), total, permille);
    } else if (jobs_.at(job_).files.size() == 1) {
        text = Messages::progress(permille);
    } else {
        // The files finished before the run count whole, those of the run
        // in progress as far as it got (between runs, every file finished).
        const int before = run_.files.isEmpty() ? jobFinished_ : run_.finishedBefore;
        permille = static_cast<int>((qint64(before) * 1000 + qint64(run_.files.size()) * run_.permille)
                                    / std::max(jobToEncode_, 1));
        text = Messages::progressOfFiles(jobFinished_ + run_.filesFinished, jobToEncode_, permille);
    }
    if (const std::optional<qint64> left = jobLeft_.after(permille))
        text += Messages::timeLeft(*left);
    return text;
}

void EncodingSession::showProgress(const QString &text)
{
    if (text != shownProgress_) {
        shownProgress_ = text;
        window_.setStatus(text);
    }
}

void EncodingSession::notices(int count)
{
    for (int i = 0; i < count; ++i)
        window_.setStatus(Messages::NameChanged);
}

void EncodingSession::close()
{
    // The window takes input again before it shows the outcome: what it
    // adds to a message while a job runs goes first.
    if (running_) {
        running_ = false;
        window_.setBusy(false);
    }
    const SessionReport report = SessionReport::of(files_, stopped_);
    state_.noms = report.noms;
    if (report.failure)
        window_.showFailure(*report.failure);
    else
        window_.setStatus(report.text);
    window_.setListenEnabled(!report.noms.isEmpty());
    heldCopies_.clear();
    copy_.release();
    open_ = false;
    stopRequested_ = false;
    job_ = -1;
    waiting_ = 0;
    active_.clear();
    claims_.clear();
    patternClaims_.clear();
    written_.clear();
    emit ended();
}
