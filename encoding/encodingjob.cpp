#include "encodingjob.h"

#include "characters.h"
#include "jobwindow.h"
#include "messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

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

}  // namespace

EncodingJob::EncodingJob(JobWindow &window, const ProcessRunner &runner) : window_(window), runner_(runner) {}

void EncodingJob::ConvertToMp3()
{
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
        if (Characters::count(s.nom1) > 11)
            ShortenName();
        window_.selectOneFile();
        const QString target = s.chemin + QLatin1Char('/') + s.nom1;
        if (!copyIntoOutputFolder(target)) {
            fail(Messages::EncodingFailed);
            return;
        }
        s.nom = target;
    }

    if (Characters::count(s.nom1) > 11) {
        ShortenName();
        window_.setStatus(Messages::NameChanged);
    }

    const EncoderSettings settings = window_.settings();
    const EncoderKind kind = settings.encoder.value_or(EncoderKind::BladeEnc);

    // BladeEnc names its output after the file it is handed; without a copy
    // that is the chosen file itself, not the shortened nom1.
    const QString carriedName = (kind == EncoderKind::BladeEnc && !copied) ? s.nom.mid(slash + 1) : s.nom1;
    const QString outputName = mp3Name(carriedName);
    if (outputName.isEmpty()) {
        fail(Messages::BadPath);
        return;
    }
    s.noms = s.chemin + QLatin1Char('/') + outputName;

    switch (kind) {
    case EncoderKind::Plugger:
        commandLine_ = pluggerForm(settings.priority == Priority::Highest || settings.priority == Priority::Higher);
        break;
    case EncoderKind::L3EncEmulation:
        commandLine_ = l3EncForm();
        break;
    case EncoderKind::BladeEnc:
        commandLine_ = bladeEncForm(settings.fileCount != FileCount::OneFile);
        break;
    }

    // An old result goes first, but never the very file about to be encoded.
    if (!sameFile(s.noms, s.nom))
        QFile::remove(s.noms);

    lastRun_ = runner_.RunAndWait(commandLine_);

    // A failed encoder is a failed job, whatever it left behind.
    if (!lastRun_.succeeded() || QFileInfo(s.noms).size() < 5) {
        fail(Messages::EncodingFailed);
        return;
    }
    window_.setStatus(Messages::EncodedIn + s.noms);
    window_.setListenEnabled(true);
}

void EncodingJob::ShortenName()
{
    QString &nom1 = state_.nom1;
    const qsizetype dot = nom1.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        nom1.truncate(dot);
    if (Characters::count(nom1) > 8) {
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

bool EncodingJob::copyIntoOutputFolder(const QString &target)
{
    // The chosen file may already be the target: copying it onto itself
    // would truncate it.
    if (sameFile(state_.nom, target))
        return true;
    QFile source(state_.nom);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target and renamed over it only when complete, so a
    // failed copy leaves no partial file under the target's name.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0) {
            copy.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (copy.write(block.constData(), got) != got) {
            copy.cancelWriting();
            return false;
        }
    }
    return copy.commit();
}

void EncodingJob::fail(const QString &message)
{
    window_.setStatus(message);
    state_.noms.clear();
}
