#include "encodingjob.h"

#include "characters.h"
#include "jobwindow.h"
#include "messages.h"
#include "outputcopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

using progressline::Kind;

const QString kBladeEncProgram = QStringLiteral("Bladenc/BladeEnc");
const QString kPluggerProgram = QStringLiteral("Plugger/Plugger");
const QString kAllFiles = QStringLiteral("*.wav *.aif");

// The words of switch fragments, each its own argument. Fragments are the
// program's own texts, never user input, so splitting them is safe.
QStringList words(const QString &fragments)
{
    return fragments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 && stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The MP3 name for a file name: everything from its last "." replaced by
// ".mp3". Only the name is searched, never the folder; empty when it has no ".".
QString mp3Name(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot) + QStringLiteral(".mp3");
}

bool isMp3Name(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
}

// Whether the patterns "*.wav *.aif" take a file of this name, as the
// encoder expands them: whatever the case, ".aif" taking ".aiff" too, hidden
// names left out.
bool takenByAllFilesPatterns(const QString &fileName)
{
    if (fileName.startsWith(QLatin1Char('.')))
        return false;
    for (const char *extension : {".wav", ".aif", ".aiff"}) {
        if (fileName.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// How many files the patterns "*.wav *.aif" give the encoder in `folder`:
// regular files (through links) ending in .wav, .aif or .aiff whatever the
// case, hidden ones left out, as the encoder expands them.
int allFilesInputCount(const QString &folder)
{
    QDir dir(folder, QString(), QDir::Name, QDir::Files);
    dir.setNameFilters({QStringLiteral("*.wav"), QStringLiteral("*.aif"), QStringLiteral("*.aiff")});
    return static_cast<int>(dir.entryList().size());
}

// A directory entry's path with its folder's links resolved, the entry
// itself not followed: a file named through a linked folder and through the
// folder itself compare equal. `path` is taken from `current` when relative.
QString entryKey(const QString &current, const QString &path)
{
    const QFileInfo entry(QDir::cleanPath(QDir(current).absoluteFilePath(path)));
    const QString folder = QFileInfo(entry.path()).canonicalFilePath();
    return (folder.isEmpty() ? entry.path() : folder) + QLatin1Char('/') + entry.fileName();
}

}  // namespace

EncodingJob::EncodingJob(JobWindow &window, EncoderProcess &process, QObject *parent)
    : QObject(parent), window_(window), process_(process)
{
    connect(&process_, &EncoderProcess::reported, this, &EncodingJob::encoderReported);
    connect(&process_, &EncoderProcess::finished, this, &EncodingJob::encoderFinished);
    connect(&copy_, &BackgroundCopy::progressed, this, &EncodingJob::copyProgressed);
    connect(&copy_, &BackgroundCopy::finished, this, &EncodingJob::copyEnded);
}

void EncodingJob::ConvertToMp3()
{
    if (running_)
        return;
    running_ = true;
    run_ = Run();
    shownProgress_.clear();
    window_.setBusy(true);

    JobState &s = state_;
    window_.setListenEnabled(false);

    const qsizetype slash = s.nom.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        fail(Messages::BadPath);
        return;
    }
    s.nom1 = s.nom.mid(slash + 1);

    const bool copied = s.nom.contains(QLatin1Char(' '));
    if (copied) {
        qsizetype blank;
        while ((blank = s.nom1.indexOf(QLatin1Char(' '))) >= 0) {
            s.nom1.remove(blank, 1);
            window_.setStatus(Messages::NameChanged);
        }
        // A copy never takes an MP3's name: its own MP3 would replace it,
        // and the clean-up never removes an ".mp3".
        if (s.nom1.size() > 11 || isMp3Name(s.nom1))
            ShortenName();
        window_.selectOneFile();
        if (wouldReplace(s.nom, mp3Name(s.nom1)))
            return;
        const QString target = s.chemin + QLatin1Char('/') + s.nom1;
        // The chosen file may already be the target: copying it onto itself
        // would truncate it.
        if (!sameFile(s.nom, target)) {
            // The copy runs beside the event loop; the job goes on once it
            // has ended (copyEnded).
            run_.copying = true;
            copy_.start(s.chemin, s.nom, s.nom1);
            return;
        }
        s.nom = target;
    } else if (!takenByAllFilesPatterns(s.nom1) && window_.settings().fileCount == FileCount::AllFiles) {
        // The folder's patterns would leave out the chosen file itself (a
        // FLAC, say): it is encoded alone.
        window_.selectOneFile();
    }
    launch(copied);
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
    JobState &s = state_;
    // Stopped, or stopped too late to keep the copy from its place: either
    // way the job ends here, and a copy in place is listed for the clean-up.
    if (run_.stopRequested) {
        fail(Messages::Interrupted);
        return;
    }
    switch (result) {
    case OutputCopies::Result::Copied:
        break;
    case OutputCopies::Result::Occupied:
        fail(Messages::failedBecause(QStringLiteral("« %1 » existe déjà dans %2").arg(s.nom1, s.chemin)));
        return;
    case OutputCopies::Result::ForeignFile:
        fail(Messages::failedBecause(Messages::foreignFile(s.nom1, s.chemin)));
        return;
    case OutputCopies::Result::ForeignList:
        fail(Messages::failedBecause(Messages::foreignList(OutputCopies::listName(), s.chemin)));
        return;
    case OutputCopies::Result::Failed:
    case OutputCopies::Result::Stopped:
        fail(Messages::failedBecause(QStringLiteral("copie impossible dans %1").arg(s.chemin)));
        return;
    }
    s.nom = s.chemin + QLatin1Char('/') + s.nom1;
    launch(true);
}

void EncodingJob::launch(bool copied)
{
    JobState &s = state_;
    if (s.nom1.size() > 11) {
        ShortenName();
        window_.setStatus(Messages::NameChanged);
    }

    const EncoderSettings settings = window_.settings();
    const EncoderKind kind = settings.encoder.value_or(EncoderKind::BladeEnc);

    // BladeEnc names its output after the file it is handed; without a copy
    // that is the chosen file itself, not the shortened nom1.
    const QString carriedName = (kind == EncoderKind::BladeEnc && !copied) ? s.nom.mid(s.nom.lastIndexOf(QLatin1Char('/')) + 1) : s.nom1;
    const QString outputName = mp3Name(carriedName);
    if (outputName.isEmpty()) {
        fail(Messages::BadPath);
        return;
    }
    if (!copied && wouldReplace(s.nom, outputName))
        return;
    s.noms = s.chemin + QLatin1Char('/') + outputName;

    switch (kind) {
    case EncoderKind::Plugger:
        commandLine_ = pluggerForm(settings.priority == Priority::Highest || settings.priority == Priority::Higher);
        break;
    case EncoderKind::L3EncEmulation:
        commandLine_ = l3EncForm();
        break;
    case EncoderKind::BladeEnc:
        run_.allFiles = settings.fileCount != FileCount::OneFile;
        commandLine_ = bladeEncForm(run_.allFiles);
        break;
    }

    // An earlier MP3 of the same name stays until the encoder replaces it;
    // its identity tells afterwards whether this run wrote the file.
    run_.before = FileIdentity::of(s.noms);
    run_.folder = QDir::currentPath();
    run_.chosen = entryKey(run_.folder, s.nom);
    if (run_.allFiles)
        run_.total = allFilesInputCount(run_.folder);
    process_.start(commandLine_);
}

bool EncodingJob::wouldReplace(const QString &chosen, const QString &outputName)
{
    // An MP3 chosen in the output folder would be its own result.
    if (outputName.isEmpty() || !sameFile(chosen, state_.chemin + QLatin1Char('/') + outputName))
        return false;
    fail(Messages::failedBecause(QStringLiteral("le MP3 remplacerait le fichier choisi")));
    return true;
}

void EncodingJob::stop()
{
    if (!running_)
        return;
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
        run_.chosenDone = run_.chosenDone || isChosen(event.input);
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
    if (run_.stopRequested) {
        fail(Messages::Interrupted);
        return;
    }
    if (outcome.kind == RunOutcome::Kind::NotStarted) {
        fail(notStartedText(outcome.code));
        return;
    }
    // The MP3 counts only when this run wrote it: a file that was already
    // there, unchanged, is no result.
    const FileIdentity after = FileIdentity::of(state_.noms);
    const bool written = after.regular() && after.size >= 5 && after != run_.before;
    const std::optional<QString> reason = chosenFailure();

    if (!run_.allFiles) {
        if (!outcome.succeeded() || !written) {
            failWith(reason, outcome);
            return;
        }
        window_.setStatus(Messages::EncodedIn + state_.noms);
    } else {
        // The chosen file decides, and it must be known to be encoded: an
        // MP3 of its name may be another input's ("song.wav" beside the
        // chosen "song.aif"). An encoder without a progress channel vouches
        // for it only by a clean exit. The others that failed are named.
        const bool chosenEncoded = run_.reported ? run_.chosenDone : outcome.succeeded();
        if (outcome.kind != RunOutcome::Kind::Exited || !written || reason || !chosenEncoded) {
            failWith(reason, outcome);
            return;
        }
        QStringList others;
        for (const Run::Failure &failure : run_.failures)
            others << failure.input;
        window_.setStatus(others.isEmpty() ? Messages::EncodedIn + state_.noms
                                           : Messages::encodedExcept(state_.noms, others));
    }
    window_.setListenEnabled(true);
    end();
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

QString EncodingJob::notStartedText(int error) const
{
    const QString program = commandLine_.arguments.value(0);
    if (error == ENOENT)
        return Messages::EncoderMissing + program;
    return Messages::failedBecause(QStringLiteral("impossible de lancer %1, erreur N° %2").arg(program).arg(error));
}

void EncodingJob::failWith(const std::optional<QString> &reason, const RunOutcome &outcome)
{
    if (reason && !reason->trimmed().isEmpty())
        fail(Messages::failedBecause(*reason));
    else if (outcome.kind == RunOutcome::Kind::Signalled)
        fail(Messages::failedBecause(QStringLiteral("encodeur arrêté par le signal %1").arg(outcome.code)));
    else
        fail(Messages::EncodingFailed);
}

void EncodingJob::ShortenName()
{
    QString &nom1 = state_.nom1;
    const qsizetype dot = nom1.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        nom1.truncate(dot);
    if (nom1.size() > 8) {
        nom1 = Characters::last(nom1, 8) + QStringLiteral(".cor");
        window_.setStatus(Messages::NameChanged);
    } else {
        nom1 += QStringLiteral(".cor");
    }
}

CommandLine EncodingJob::bladeEncForm(bool allFiles) const
{
    const JobState &s = state_;
    const QString switches = s.dil + s.freq + s.monster + s.criq + s.prio + QStringLiteral("-quit ");
    const QString input = allFiles ? kAllFiles : s.nom;
    CommandLine line;
    line.text = s.res + kBladeEncProgram + QLatin1Char(' ') + switches + input + QStringLiteral(" -outdir=") + s.chemin;
    line.arguments << s.res + kBladeEncProgram << words(switches);
    // The patterns are the encoder's to expand, in its current folder.
    line.arguments << (allFiles ? words(kAllFiles) : QStringList{s.nom});
    line.arguments << QStringLiteral("-outdir=") + s.chemin;
    return line;
}

CommandLine EncodingJob::l3EncForm()
{
    JobState &s = state_;
    if (!s.monster.isEmpty())
        s.monster = QStringLiteral("-dm ");
    const QString switches = s.freqf + s.monster + s.criq;
    CommandLine line;
    line.text = s.res + kBladeEncProgram + QLatin1Char(' ') + s.nom + QLatin1Char(' ') + s.noms + QLatin1Char(' ') + switches;
    line.arguments << s.res + kBladeEncProgram << s.nom << s.noms << words(switches);
    return line;
}

CommandLine EncodingJob::pluggerForm(bool higherPriority)
{
    JobState &s = state_;
    if (!s.monster.isEmpty())
        s.monster = QStringLiteral("-dm ");
    s.freq = s.freq.left(1) + QStringLiteral("b ") + s.freq.mid(1);
    if (!s.criq.isEmpty())
        s.criq = QStringLiteral("-c ");
    s.prio = higherPriority ? QStringLiteral("-z ") : QString();
    const QString switches = s.freq + s.monster + s.prio + s.criq;
    CommandLine line;
    line.text = s.res + kPluggerProgram + QLatin1Char(' ') + switches + s.nom + QLatin1Char(' ') + s.noms;
    line.arguments << s.res + kPluggerProgram << words(switches) << s.nom << s.noms;
    return line;
}

void EncodingJob::fail(const QString &message)
{
    window_.setStatus(message);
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
