/*
 * Answers questions about files and ended runs from stat() results, resolved paths and the run's
 * outcome. Only EntryKeys keeps state, its table of resolved folders.
 */
#include "jobchecks.h"

#include "filenames.h"
#include "switches.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace JobChecks {

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    // A path that cannot be read by stat() matches nothing, not even itself.
    return ::stat(FileNames::encode(a).constData(), &sa) == 0 && ::stat(FileNames::encode(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString EntryKeys::of(const QString &current, const QString &path)
{
    const QFileInfo entry(QDir::cleanPath(QDir(current).absoluteFilePath(path)));
    auto folder = folders_.constFind(entry.path());
    if (folder == folders_.cend()) {
        const QString canonical = QFileInfo(entry.path()).canonicalFilePath();
        // A folder that does not resolve is kept under its own text. With /out a link to
        // /data/out, "a.wav" taken from /out gives "/data/out/a.wav".
        folder = folders_.insert(entry.path(), canonical.isEmpty() ? entry.path() : canonical);
    }
    return *folder + QLatin1Char('/') + entry.fileName();
}

QString fileKey(const QString &path)
{
    struct stat st {};
    // The two prefixes keep an inode key from ever equalling a path key.
    if (::stat(FileNames::encode(path).constData(), &st) == 0)
        return QStringLiteral("fichier %1:%2").arg(st.st_dev).arg(st.st_ino);
    return QStringLiteral("chemin ") + QDir::cleanPath(path);
}

bool writtenOver(const QString &path, const FileIdentity &before)
{
    const FileIdentity after = identityOf(path);
    return after.regular() && after.size >= 5 && after != before;
}

bool deletesSources(const CommandLine &commandLine)
{
    return commandLine.arguments.contains(QLatin1String(contract::switches::kDelete));
}

JobError failureOf(const std::optional<QString> &reason, const RunOutcome &outcome)
{
    // A blank reason counts as none: with signal 11 it gives EncoderSignalled, code 11.
    if (reason && !reason->trimmed().isEmpty())
        return JobError::encoderReason(*reason);
    if (outcome.kind == RunOutcome::Kind::Signalled)
        return JobError::encoderSignalled(outcome.code);
    return JobError::of(JobError::Kind::EncodingFailed);
}

}  // namespace JobChecks
