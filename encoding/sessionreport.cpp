#include "sessionreport.h"

#include "messages.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

using State = SessionFile::State;

// A reason that is no file's own: the encoder or the output folder.
bool sharedByAll(const JobError &error)
{
    switch (error.kind) {
    case JobError::Kind::EncoderMissing:
    case JobError::Kind::EncoderNotStarted:
    case JobError::Kind::CopyFailed:
    case JobError::Kind::CopyForeignList:
        return true;
    default:
        return false;
    }
}

bool stoppedHere(const SessionFile &file)
{
    return file.failure && file.failure->kind == JobError::Kind::Interrupted;
}

// A session of one file: the texts of a job on one file.
SessionReport ofOne(const SessionFile &file, bool stopped)
{
    SessionReport report;
    if (stopped) {
        report.failure = JobError::of(JobError::Kind::Interrupted);
        return report;
    }
    if (file.state != State::Encoded) {
        report.failure = file.failure.value_or(JobError::of(JobError::Kind::EncodingFailed));
        return report;
    }
    report.noms = file.mp3;
    report.text = file.kept ? Messages::encodedIn(file.mp3, {Messages::SourceKept + *file.kept})
                            : Messages::encodedIn(file.mp3);
    return report;
}

}  // namespace

SessionReport SessionReport::of(const QList<SessionFile> &files, bool stopped)
{
    if (files.size() == 1)
        return ofOne(files.first(), stopped);

    QStringList notEncoded;
    QStringList kept;
    // The MP3 files made, each once: two rows never share one, unless an
    // encoder wrote one MP3 for two inputs.
    QSet<QString> made;
    const SessionFile *first = nullptr;
    for (const SessionFile &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (file.state == State::Encoded) {
            made.insert(file.mp3);
            // The first MP3 of a file given, else of the patterns.
            if (!first || (first->takenByPatterns && !file.takenByPatterns))
                first = &file;
            if (file.kept)
                kept << name + QStringLiteral(" : ") + *file.kept;
        } else if (file.state == State::Failed && !stoppedHere(file)) {
            notEncoded << Messages::notEncoded(name, file.failure.value_or(JobError::of(JobError::Kind::EncodingFailed)));
        }
    }
    // Every MP3 goes to the output folder: the first one's tells which.
    const QString folder = first ? QFileInfo(first->mp3).path() : QString();

    SessionReport report;
    if (stopped) {
        if (made.isEmpty() && notEncoded.isEmpty())
            report.failure = JobError::of(JobError::Kind::Interrupted);
        else
            report.text = Messages::interruptedSeveral(folder, static_cast<int>(made.size()), notEncoded);
        return report;
    }
    if (first) {
        report.noms = first->mp3;
        report.text = Messages::encodedSeveral(folder, static_cast<int>(made.size()), notEncoded, kept);
        return report;
    }
    // The encoder or the output folder failed every file: said once, as for
    // a file chosen alone.
    QList<const SessionFile *> given;
    for (const SessionFile &file : files) {
        if (!file.takenByPatterns)
            given << &file;
    }
    bool oneReason = !given.isEmpty() && given.first()->failure && sharedByAll(*given.first()->failure);
    for (const SessionFile *file : given)
        oneReason = oneReason && file->failure == given.first()->failure;
    if (oneReason)
        report.failure = *given.first()->failure;
    else
        report.text = Messages::noneEncoded(notEncoded);
    return report;
}
