#pragma once

#include "encodersettings.h"
#include "jobstate.h"

#include <QString>
#include <QStringList>

// The switches of the options, as the encoder gets them: each switch its
// words, one argument a word ("-br", "128000"), none when it is absent.
// The plan builds its argument vectors from these lists; the job state's
// fragments are the same words, each followed by one blank.
struct SwitchWords {
    QStringList dil;      // "-delete"
    QStringList freq;     // "-128"
    QStringList freqf;    // "-br", "128000"
    QStringList criq;     // "-crc"
    QStringList prio;     // "-prio=lower"
    QStringList monster;  // "-mono"

    static SwitchWords of(const EncoderSettings &settings);
    bool operator==(const SwitchWords &) const = default;
};

// Turn the options into the switch fragments of the job state. Each writes
// only its own members and replaces them completely on every run.
void BitrateSwitches(const EncoderSettings &settings, JobState &state);  // freq, freqf
void PrioritySwitch(const EncoderSettings &settings, JobState &state);   // prio
void CrcSwitch(const EncoderSettings &settings, JobState &state);        // criq
void MonoSwitch(const EncoderSettings &settings, JobState &state);       // monster
void DeleteSwitch(const EncoderSettings &settings, JobState &state);     // dil

// The five in the order "Ouvrir" runs them.
void BuildAllSwitches(const EncoderSettings &settings, JobState &state);

// A switch's words as a fragment: each word followed by a blank; empty for
// an absent switch.
QString SwitchFragment(const QStringList &words);
