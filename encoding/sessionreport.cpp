/*
 * Reduces a session's list of files to what the status line shows. of() first separates the files
 * given from those the patterns took: exactly one given leads to ofOne(), or straight to
 * Interrupted after a stop, while any other number has its failures and kept sources gathered into
 * notes. The report then carries either a failure or a text, and noms is filled only when an MP3
 * was made and the session was not stopped.
 */
#include "sessionreport.h"

#include "messages.h"

#include <QFileInfo>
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

// The report names the stop once for the whole session, so files it cut short stay out of the list
// of failures.
bool stoppedHere(const SessionFile &file)
{
    return file.failure && file.failure->kind == JobError::Kind::Interrupted;
}

// A session of one file given: the texts of a job on one file.
SessionReport ofOne(const QList<SessionFile> &files, const SessionFile &given)
{
    SessionReport report;
    // The file given decides alone: when it was not encoded, its failure is the whole report, even
    // if files of the patterns were encoded.
    if (given.state != State::Encoded) {
        report.failure = given.failure.value_or(JobError::of(JobError::Kind::EncodingFailed));
        return report;
    }
    QStringList others;
    for (const SessionFile &file : files) {
        if (file.takenByPatterns && file.state == State::Failed)
            others << file.path;
    }
    QStringList notes;
    if (!others.isEmpty())
        notes << Messages::FilesNotEncoded + others.join(QStringLiteral(", "));
    if (given.kept)
        notes << Messages::SourceKept + *given.kept;
    report.noms = given.mp3;
    report.text = Messages::encodedIn(given.mp3, notes);
    return report;
}

}  // namespace

SessionReport SessionReport::of(const QList<SessionFile> &files, bool stopped)
{
    QList<const SessionFile *> given;
    for (const SessionFile &file : files) {
        if (!file.takenByPatterns)
            given << &file;
    }
    // One file given: what a job on one file always said.
    if (given.size() == 1) {
        if (!stopped)
            return ofOne(files, *given.first());
        SessionReport report;
        report.failure = JobError::of(JobError::Kind::Interrupted);
        return report;
    }

    QStringList notEncoded;
    QStringList kept;
    const SessionFile *first = nullptr;
    for (const SessionFile &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        // If a pattern file is encoded first and two given ones after it, `first` moves to the
        // earlier given file and stays there.
        if (file.state == State::Encoded) {
            // The first MP3 of a file given, else of the patterns.
            if (!first || (first->takenByPatterns && !file.takenByPatterns))
                first = &file;
            if (file.kept)
                kept << name + QStringLiteral(" : ") + *file.kept;
        } else if (file.state == State::Failed && !stoppedHere(file)) {
            notEncoded << Messages::notEncoded(name, file.failure.value_or(JobError::of(JobError::Kind::EncodingFailed)));
        }
    }
    QStringList notes;
    if (!notEncoded.isEmpty())
        notes << Messages::FilesNotEncoded + notEncoded.join(QStringLiteral(" ; "));
    if (!kept.isEmpty())
        notes << Messages::SourcesKept + kept.join(QStringLiteral(" ; "));

    SessionReport report;
    // Tested before `first`, so a stopped session leaves noms empty even when it made MP3s. A
    // failure has no room for notes, hence the text form when there are some.
    if (stopped) {
        const JobError interrupted = JobError::of(JobError::Kind::Interrupted);
        if (notes.isEmpty())
            report.failure = interrupted;
        else
            report.text = Messages::withNotes(Messages::of(interrupted), notes);
        return report;
    }
    if (first) {
        report.noms = first->mp3;
        report.text = Messages::encodedIn(first->mp3, notes);
        return report;
    }
    // The encoder or the output folder failed every file: said once, as for
    // a file chosen alone.
    bool oneReason = !given.isEmpty() && given.first()->failure && sharedByAll(*given.first()->failure);
    // A single given file whose failure differs, or is absent, brings back the full list of
    // reasons. Files of the patterns are not compared.
    for (const SessionFile *file : given)
        oneReason = oneReason && file->failure == given.first()->failure;
    if (oneReason)
        report.failure = *given.first()->failure;
    else
        report.text = Messages::noneEncoded(notEncoded);
    return report;
}
