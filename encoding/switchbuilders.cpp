#include "switchbuilders.h"

void BitrateSwitches(const EncoderSettings &settings, JobState &state)
{
    // 320 kbit/s is never asked for by name: it is what an unmatched group gives.
    int kbps = 320;
    if (settings.bitrateKbps && *settings.bitrateKbps != 320) {
        for (int rate : kBitratesKbps) {
            if (rate == *settings.bitrateKbps)
                kbps = rate;
        }
    }
    state.freq = QStringLiteral("-%1 ").arg(kbps);
    state.freqf = QStringLiteral("-br %1 ").arg(kbps * 1000);
}

void PrioritySwitch(const EncoderSettings &settings, JobState &state)
{
    state.prio = QStringLiteral("-prio=");
    switch (settings.priority.value_or(Priority::Idle)) {
    case Priority::Highest: state.prio += QStringLiteral("highest "); break;
    case Priority::Higher: state.prio += QStringLiteral("higher "); break;
    case Priority::Normal: state.prio += QStringLiteral("normal "); break;
    case Priority::Lower: state.prio += QStringLiteral("lower "); break;
    case Priority::Lowest: state.prio += QStringLiteral("lowest "); break;
    case Priority::Idle: state.prio += QStringLiteral("idle "); break;
    }
}

void CrcSwitch(const EncoderSettings &settings, JobState &state)
{
    state.criq = settings.crc ? QStringLiteral("-crc ") : QString();
}

void MonoSwitch(const EncoderSettings &settings, JobState &state)
{
    state.monster = settings.channels == Channels::Mono ? QStringLiteral("-mono ") : QString();
}

void DeleteSwitch(const EncoderSettings &settings, JobState &state)
{
    state.dil = settings.deleteSource ? QStringLiteral("-delete ") : QString();
}

void BuildAllSwitches(const EncoderSettings &settings, JobState &state)
{
    BitrateSwitches(settings, state);
    PrioritySwitch(settings, state);
    CrcSwitch(settings, state);
    MonoSwitch(settings, state);
    DeleteSwitch(settings, state);
}
