#include "switchbuilders.h"

#include "switches.h"

namespace sw = contract::switches;

QString SwitchFragment(const char *word)
{
    return QString::fromLatin1(word) + QLatin1Char(' ');
}

void BitrateSwitches(const EncoderSettings &settings, JobState &state)
{
    // The highest rate is never asked for by name: it is what an unmatched group gives.
    const int kbps = settings.bitrateKbps && contract::isValidBitrate(*settings.bitrateKbps)
                         ? *settings.bitrateKbps
                         : contract::kBitratesKbps.back();
    state.freq = QString::fromLatin1(sw::kBitratePrefix) + QString::number(kbps) + QLatin1Char(' ');
    state.freqf = SwitchFragment(sw::kL3EncRate) + QString::number(kbps * 1000) + QLatin1Char(' ');
}

void PrioritySwitch(const EncoderSettings &settings, JobState &state)
{
    state.prio = QString::fromLatin1(sw::kPriorityPrefix)
        + SwitchFragment(contract::priorityWord(settings.priority.value_or(Priority::Idle)));
}

void CrcSwitch(const EncoderSettings &settings, JobState &state)
{
    state.criq = settings.crc ? SwitchFragment(sw::kCrc) : QString();
}

void MonoSwitch(const EncoderSettings &settings, JobState &state)
{
    state.monster = settings.channels == Channels::Mono ? SwitchFragment(sw::kMono) : QString();
}

void DeleteSwitch(const EncoderSettings &settings, JobState &state)
{
    state.dil = settings.deleteSource ? SwitchFragment(sw::kDelete) : QString();
}

void BuildAllSwitches(const EncoderSettings &settings, JobState &state)
{
    BitrateSwitches(settings, state);
    PrioritySwitch(settings, state);
    CrcSwitch(settings, state);
    MonoSwitch(settings, state);
    DeleteSwitch(settings, state);
}
