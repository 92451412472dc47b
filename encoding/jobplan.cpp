#include "jobplan.h"

#include "characters.h"
#include "filenames.h"
#include "outputnames.h"
#include "patterns.h"
#include "switchbuilders.h"
#include "switches.h"

#include <QFile>

namespace {

namespace sw = contract::switches;

// Copies longer than this are shortened to a ".cor" name.
constexpr int kLongestName = 11;
// What a shortened name keeps of its stem.
constexpr int kShortStem = 8;

QString program(const JobState &s, const char *relative)
{
    return s.res + QString::fromLatin1(relative);
}

// The words of switch fragments, each its own argument. Fragments are the
// program's own texts, never user input, so splitting them is safe.
QStringList words(const QString &fragments)
{
    return fragments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The patterns of "Tous les fichiers", each its own argument.
QStringList allFilesPatterns()
{
    QStringList patterns;
    for (const char *pattern : contract::kAllFilesPatterns)
        patterns << QString::fromLatin1(pattern);
    return patterns;
}

bool isMp3Name(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
}

// The MP3 name the encoders give a file name (contract/outputnames.h); empty
// when it has no ".", which the window refuses.
QString mp3Name(const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('.')))
        return QString();
    return FileNames::decode(QByteArray::fromStdString(contract::mp3NameFor(FileNames::encode(fileName).toStdString())));
}

// Whether the patterns of "Tous les fichiers" take a file of this name, as
// the encoder expands them.
bool takenByAllFilesPatterns(const QString &fileName)
{
    return contract::allFilesPatternsTake(FileNames::encode(fileName).toStdString());
}

// Gives `name` a ".cor" extension in place of its own, keeping the last
// units of a long stem. Returns the notices this shows: one when the stem
// was cut.
int shorten(QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const bool cut = name.size() > kShortStem;
    if (cut)
        name = Characters::last(name, kShortStem);
    name += QStringLiteral(".cor");
    return cut ? 1 : 0;
}

CommandLine bladeEncForm(const JobState &s, bool allFiles)
{
    // The patterns are the encoder's to expand, in its working folder.
    return JobPlan::bladeEncLine(s, allFiles ? allFilesPatterns() : QStringList{s.nom});
}

CommandLine l3EncForm(JobState &s)
{
    if (!s.monster.isEmpty())
        s.monster = SwitchFragment(sw::kMix);
    const QString switches = s.freqf + s.monster + s.criq;
    const QString encoder = program(s, contract::kBladeEncProgram);
    CommandLine line;
    line.text = encoder + QLatin1Char(' ') + s.nom + QLatin1Char(' ') + s.noms + QLatin1Char(' ') + switches;
    line.arguments << encoder << s.nom << s.noms << words(switches);
    return line;
}

CommandLine pluggerForm(JobState &s, bool higherPriority)
{
    if (!s.monster.isEmpty())
        s.monster = SwitchFragment(sw::kMix);
    // "-128 " becomes "-b 128 ".
    s.freq = SwitchFragment(sw::kPluggerRate) + s.freq.mid(QLatin1String(sw::kBitratePrefix).size());
    if (!s.criq.isEmpty())
        s.criq = SwitchFragment(sw::kPluggerCrc);
    s.prio = higherPriority ? SwitchFragment(sw::kPluggerHigher) : QString();
    const QString switches = s.freq + s.monster + s.prio + s.criq;
    const QString encoder = program(s, contract::kPluggerProgram);
    CommandLine line;
    line.text = encoder + QLatin1Char(' ') + switches + s.nom + QLatin1Char(' ') + s.noms;
    line.arguments << encoder << words(switches) << s.nom << s.noms;
    return line;
}

}  // namespace

CommandLine JobPlan::bladeEncLine(const JobState &s, const QStringList &inputs)
{
    const QString switches = s.dil + s.freq + s.monster + s.criq + s.prio + SwitchFragment(sw::kQuit);
    const QString outdir = QString::fromLatin1(sw::kOutdirPrefix) + s.chemin;
    const QString encoder = program(s, contract::kBladeEncProgram);
    CommandLine line;
    line.text = encoder + QLatin1Char(' ') + switches + inputs.join(QLatin1Char(' ')) + QLatin1Char(' ') + outdir;
    line.arguments << encoder << words(switches) << inputs << outdir;
    return line;
}

JobPlan JobPlan::make(const JobState &state, const EncoderSettings &settings, const QString &workingFolder)
{
    JobPlan plan;
    plan.state = state;
    plan.workingFolder = workingFolder;
    JobState &s = plan.state;

    const qsizetype slash = s.nom.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        plan.pathRefused = true;
        return plan;
    }
    const QString chosenName = s.nom.mid(slash + 1);
    s.nom1 = chosenName;

    plan.copy = s.nom.contains(QLatin1Char(' '));
    if (plan.copy) {
        // Every blank taken out is told.
        plan.namingNotices = static_cast<int>(s.nom1.count(QLatin1Char(' ')));
        s.nom1.remove(QLatin1Char(' '));
        // A copy never takes an MP3's name: its own MP3 would replace it,
        // and the clean-up never removes an ".mp3".
        if (s.nom1.size() > kLongestName || isMp3Name(s.nom1))
            plan.namingNotices += shorten(s.nom1);
        plan.oneFile = true;
    } else {
        // The folder's patterns would leave out the chosen file itself (a
        // FLAC, say): it is encoded alone. A group without a selection
        // counts as "Tous les fichiers", as BladeEnc's form takes it below.
        plan.oneFile = !takenByAllFilesPatterns(s.nom1) && settings.fileCount != FileCount::OneFile;
    }

    if (s.nom1.size() > kLongestName)
        plan.launchNotices = shorten(s.nom1) + 1;
    plan.input = plan.copy ? s.chemin + QLatin1Char('/') + s.nom1 : s.nom;
    s.nom = plan.input;

    const EncoderKind kind = settings.encoder.value_or(EncoderKind::BladeEnc);
    // BladeEnc names its output after the file it is handed; without a copy
    // that is the chosen file itself, not the shortened nom1.
    plan.outputName = mp3Name(kind == EncoderKind::BladeEnc && !plan.copy ? chosenName : s.nom1);
    if (plan.outputName.isEmpty())
        return plan;
    s.noms = s.chemin + QLatin1Char('/') + plan.outputName;

    switch (kind) {
    case EncoderKind::Plugger:
        plan.commandLine = pluggerForm(s, settings.priority == Priority::Highest || settings.priority == Priority::Higher);
        break;
    case EncoderKind::L3EncEmulation:
        plan.commandLine = l3EncForm(s);
        break;
    case EncoderKind::BladeEnc: {
        const FileCount fileCount = plan.oneFile ? FileCount::OneFile : settings.fileCount.value_or(FileCount::AllFiles);
        plan.allFiles = fileCount != FileCount::OneFile;
        plan.commandLine = bladeEncForm(s, plan.allFiles);
        break;
    }
    }
    return plan;
}
