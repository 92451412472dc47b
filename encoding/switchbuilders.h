#pragma once

#include "encodersettings.h"
#include "jobstate.h"

// Turn the options into the switch fragments of the job state. Each writes
// only its own members and replaces them completely on every run.
void BitrateSwitches(const EncoderSettings &settings, JobState &state);  // freq, freqf
void PrioritySwitch(const EncoderSettings &settings, JobState &state);   // prio
void CrcSwitch(const EncoderSettings &settings, JobState &state);        // criq
void MonoSwitch(const EncoderSettings &settings, JobState &state);       // monster
void DeleteSwitch(const EncoderSettings &settings, JobState &state);     // dil

// The five in the order "Ouvrir" runs them.
void BuildAllSwitches(const EncoderSettings &settings, JobState &state);

// A switch of contract/switches.h as a fragment: the word and a blank.
QString SwitchFragment(const char *word);
