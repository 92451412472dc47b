#pragma once

#include "encodersettings.h"

class Form1Controls;

// The main window's controls by number (OptionN, CheckN, CommandN as the
// layout names them), and the options they stand for.
namespace Option {
inline constexpr int FirstBitrate = 1;   // Option1 .. Option14: contract::kBitratesKbps in order
// The button of a rate of contract::kBitratesKbps.
constexpr int bitrate(int kbps)
{
    int i = 0;
    while (contract::kBitratesKbps[i] != kbps)
        ++i;
    return FirstBitrate + i;
}
inline constexpr int BladeEnc = 15;
inline constexpr int L3EncEmulation = 16;
inline constexpr int Plugger = 27;
inline constexpr int FirstPriority = 17; // Option17 .. Option22: contract::kPriorities in order
inline constexpr int Highest = 17, Higher = 18, Normal = 19, Lower = 20, Lowest = 21, Idle = 22;
inline constexpr int OneFile = 23;
inline constexpr int AllFiles = 24;
inline constexpr int Mono = 25;
inline constexpr int Stereo = 26;
}  // namespace Option

namespace Check {
inline constexpr int Crc = 1;           // "Internet (CRC)"
inline constexpr int DeleteSource = 2;  // "Effacer Wav-Aif"
}  // namespace Check

namespace Command {
inline constexpr int Ouvrir = 1;
inline constexpr int Quitter = 2;
inline constexpr int Ecouter = 3;
inline constexpr int APropos = 4;
inline constexpr int LisezMoi = 5;
}  // namespace Command

namespace OptionTable {

// The options as the controls show them; a group without a selection has
// none.
EncoderSettings read(const Form1Controls &controls);

// Selects every option as `settings` says: in each group its member, the
// others not (none when the group has none), the check boxes as given.
void write(const EncoderSettings &settings, Form1Controls &controls);

}  // namespace OptionTable
