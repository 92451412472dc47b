// Where the window finds the two encoders, and how the switches it sends
// them are spelled. The encoders' parser (encoders/lib/cli.cpp) reads the
// same words.
#pragma once

namespace contract {

// The encoder programs, relative to the application folder.
inline constexpr const char* kBladeEncProgram = "Bladenc/BladeEnc";
inline constexpr const char* kPluggerProgram = "Plugger/Plugger";

namespace switches {

// BladeEnc's own form:
//   BladeEnc [-delete] [-32 … -320 | -V N] [-mono] [-crc] [-prio=LEVEL] [-quit] NAME… [-outdir=DIR] [-- NAME…]
inline constexpr const char* kBitratePrefix = "-";  // and the rate in kbit/s: "-128"
inline constexpr const char* kDelete = "-delete";
inline constexpr const char* kMono = "-mono";
inline constexpr const char* kCrc = "-crc";
inline constexpr const char* kPriorityPrefix = "-prio=";  // and a word of priorities.h
inline constexpr const char* kQuit = "-quit";
inline constexpr const char* kOutdirPrefix = "-outdir=";  // and the folder
inline constexpr const char* kEndOfSwitches = "--";
// Variable bitrate at a quality from 0 (best) to 9, in every form but
// L3Enc's, in place of a bitrate: "-V 2" (or "-V2"; "-V 4.5", "-V 4,5").
inline constexpr const char* kVbr = "-V";

// The L3Enc-style form of BladeEnc, recognised by its rate switch:
//   BladeEnc INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]
inline constexpr const char* kL3EncRate = "-br";
// Mixed to mono, in both forms with an input and an output.
inline constexpr const char* kMix = "-dm";

// Plugger: -b KBPS | -V N [-dm] [-z] [-c] INPUT OUTPUT
inline constexpr const char* kPluggerRate = "-b";
inline constexpr const char* kPluggerHigher = "-z";  // the priority "higher"
inline constexpr const char* kPluggerCrc = "-c";

} // namespace switches
} // namespace contract
