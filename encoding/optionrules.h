#pragma once

#include "encodersettings.h"

// The options brought in line with the encoder, as the window does twice a
// second: "L3Enc (Emulation)" takes one file and no priority, "Plugger" one
// file and never "Effacer Wav-Aif", and BladeEnc (or no encoder) always has
// a priority, "Basse" when none is selected. Nothing else changes.
EncoderSettings withOptionRules(EncoderSettings settings);
