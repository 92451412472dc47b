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

QStringList word(const char *text)
{
    return {QString::fromLatin1(text)};
}

// A command line of these arguments; its text reads them joined by blanks,
// as the encoder's command line reads, with the blank that ends the last
// switch fragment when `endsWithFragment`.
CommandLine lineOf(const QStringList &arguments, bool endsWithFragment = false)
{
    CommandLine line;
    line.arguments = arguments;
    line.text = arguments.join(QLatin1Char(' ')) + (endsWithFragment ? QStringLiteral(" ") : QString());
    return line;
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

// The job state's fragments written from the switches as the form spells them.
void writeFragments(JobState &s, const SwitchWords &w)
{
    s.dil = SwitchFragment(w.dil);
    s.freq = SwitchFragment(w.freq);
    s.freqf = SwitchFragment(w.freqf);
    s.criq = SwitchFragment(w.criq);
    s.prio = SwitchFragment(w.prio);
    s.monster = SwitchFragment(w.monster);
}

CommandLine l3EncForm(const JobState &s, SwitchWords &w)
{
    if (!w.monster.isEmpty())
        w.monster = word(sw::kMix);
    return lineOf(QStringList{program(s, contract::kBladeEncProgram), s.nom, s.noms} + w.freqf + w.monster + w.criq,
                  true);
}

CommandLine pluggerForm(const JobState &s, SwitchWords &w, bool higherPriority)
{
    if (!w.monster.isEmpty())
        w.monster = word(sw::kMix);
    // "-128" becomes "-b", "128".
    w.freq = {QString::fromLatin1(sw::kPluggerRate), w.freq.value(0).mid(QLatin1String(sw::kBitratePrefix).size())};
    if (!w.criq.isEmpty())
        w.criq = word(sw::kPluggerCrc);
    w.prio = higherPriority ? word(sw::kPluggerHigher) : QStringList();
    return lineOf(QStringList{program(s, contract::kPluggerProgram)} + w.freq + w.monster + w.prio + w.criq
                  + QStringList{s.nom, s.noms});
}

}  // namespace

QString JobPlan::mp3Name(const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('.')))
        return QString();
    return FileNames::decode(QByteArray::fromStdString(contract::mp3NameFor(FileNames::encode(fileName).toStdString())));
}

CommandLine JobPlan::bladeEncLine(const JobState &s, const SwitchWords &w, const QStringList &inputs)
{
    return lineOf(QStringList{program(s, contract::kBladeEncProgram)} + w.dil + w.freq + w.monster + w.criq + w.prio
                  + word(sw::kQuit) + inputs + QStringList{QString::fromLatin1(sw::kOutdirPrefix) + s.chemin});
}

JobPlan JobPlan::make(const JobState &state, const EncoderSettings &settings, const QString &workingFolder)
{
    JobPlan plan;
    plan.state = state;
    plan.workingFolder = workingFolder;
    plan.switches = SwitchWords::of(settings);
    JobState &s = plan.state;
    writeFragments(s, plan.switches);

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
        plan.commandLine = pluggerForm(s, plan.switches,
                                       settings.priority == Priority::Highest || settings.priority == Priority::Higher);
        break;
    case EncoderKind::L3EncEmulation:
        plan.commandLine = l3EncForm(s, plan.switches);
        break;
    case EncoderKind::BladeEnc: {
        const FileCount fileCount = plan.oneFile ? FileCount::OneFile : settings.fileCount.value_or(FileCount::AllFiles);
        plan.allFiles = fileCount != FileCount::OneFile;
        // The patterns are the encoder's to expand, in its working folder.
        plan.commandLine = bladeEncLine(s, plan.switches, plan.allFiles ? allFilesPatterns() : QStringList{s.nom});
        break;
    }
    }
    writeFragments(s, plan.switches);
    return plan;
}
