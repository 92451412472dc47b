/*
 * Turns the encoder options into command-line words, then into the text fragments kept in the job
 * state. SwitchWords::of makes all the decisions, including the defaults for unset options. Each
 * builder calls it afresh and joins its own lists through SwitchFragment, so word lists and
 * fragments come from the same rules. The builders share no state beyond the job state they write,
 * each to different members.
 */
#include "switchbuilders.h"

#include "switches.h"

namespace sw = contract::switches;

namespace {

QStringList word(const char *text)
{
    return {QString::fromLatin1(text)};
}

// The highest rate is never asked for by name: it is what an unmatched group gives.
int kbpsOf(const EncoderSettings &settings)
{
    // A rate that is unset or not in the table falls back to the table's last entry, so the table
    // must not be empty.
    return settings.bitrateKbps && contract::isValidBitrate(*settings.bitrateKbps) ? *settings.bitrateKbps
                                                                                   : contract::kBitratesKbps.back();
}

}  // namespace

SwitchWords SwitchWords::of(const EncoderSettings &settings)
{
    SwitchWords words;
    const int kbps = kbpsOf(settings);
    words.freq = {QString::fromLatin1(sw::kBitratePrefix) + QString::number(kbps)};
    // One rate feeds both forms: 128 gives "-128" here above and "-br", "128000" here.
    words.freqf = {QString::fromLatin1(sw::kL3EncRate), QString::number(kbps * 1000)};
    // This switch is present even when no priority is set, as Idle stands in; the three below stay
    // empty lists unless their option asks for them.
    words.prio = {QString::fromLatin1(sw::kPriorityPrefix)
                  + QString::fromLatin1(contract::priorityWord(settings.priority.value_or(Priority::Idle)))};
    if (settings.crc)
        words.criq = word(sw::kCrc);
    if (settings.channels == Channels::Mono)
        words.monster = word(sw::kMono);
    if (settings.deleteSource)
        words.dil = word(sw::kDelete);
    return words;
}

QString SwitchFragment(const QStringList &words)
{
    QString fragment;
    // The blank after the last word too lets fragments be joined without a separator: "-br",
    // "128000" becomes "-br 128000 ".
    for (const QString &w : words)
        fragment += w + QLatin1Char(' ');
    return fragment;
}

void BitrateSwitches(const EncoderSettings &settings, JobState &state)
{
    const SwitchWords words = SwitchWords::of(settings);
    state.freq = SwitchFragment(words.freq);
    state.freqf = SwitchFragment(words.freqf);
}

void PrioritySwitch(const EncoderSettings &settings, JobState &state)
{
    state.prio = SwitchFragment(SwitchWords::of(settings).prio);
}

void CrcSwitch(const EncoderSettings &settings, JobState &state)
{
    // With the option off the list is empty, so this assignment also clears a fragment left by an
    // earlier run.
    state.criq = SwitchFragment(SwitchWords::of(settings).criq);
}

void MonoSwitch(const EncoderSettings &settings, JobState &state)
{
    state.monster = SwitchFragment(SwitchWords::of(settings).monster);
}

void DeleteSwitch(const EncoderSettings &settings, JobState &state)
{
    state.dil = SwitchFragment(SwitchWords::of(settings).dil);
}

void BuildAllSwitches(const EncoderSettings &settings, JobState &state)
{
    BitrateSwitches(settings, state);
    PrioritySwitch(settings, state);
    CrcSwitch(settings, state);
    MonoSwitch(settings, state);
    DeleteSwitch(settings, state);
}
