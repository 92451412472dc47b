#pragma once

#include "bitrates.h"
#include "priorities.h"

#include <optional>

// The options of the main window as the encoding job reads them. Each group
// holds its selected member or none: the user cannot empty a group, but the
// program can (no selection before start-up, the priority group while the
// L3Enc emulation is chosen), and every reader copes with that.

enum class EncoderKind { BladeEnc, L3EncEmulation, Plugger };
// The priority group's levels are the encoders' own (contract/priorities.h).
using contract::Priority;
enum class FileCount { OneFile, AllFiles };
enum class Channels { Mono, Stereo };

struct EncoderSettings {
    std::optional<int> bitrateKbps;     // one of contract::kBitratesKbps
    std::optional<EncoderKind> encoder;
    std::optional<Priority> priority;
    std::optional<FileCount> fileCount;
    std::optional<Channels> channels;
    bool crc = false;                   // "Internet (CRC)"
    bool deleteSource = false;          // "Effacer Wav-Aif"

    bool operator==(const EncoderSettings &) const = default;
};
