#pragma once

#include <array>
#include <optional>

// The options of the main window as the encoding job reads them. Each group
// holds its selected member or none: the user cannot empty a group, but the
// program can (no selection before start-up, the priority group while the
// L3Enc emulation is chosen), and every reader copes with that.

enum class EncoderKind { BladeEnc, L3EncEmulation, Plugger };                // Option15, Option16, Option27
enum class Priority { Highest, Higher, Normal, Lower, Lowest, Idle };        // Option17 .. Option22
enum class FileCount { OneFile, AllFiles };                                  // Option23, Option24
enum class Channels { Mono, Stereo };                                        // Option25, Option26

// The fourteen rates of the bitrate group, Option1 .. Option14, in kbit/s.
inline constexpr std::array<int, 14> kBitratesKbps = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

struct EncoderSettings {
    std::optional<int> bitrateKbps;     // one of kBitratesKbps
    std::optional<EncoderKind> encoder;
    std::optional<Priority> priority;
    std::optional<FileCount> fileCount;
    std::optional<Channels> channels;
    bool crc = false;                   // Check1 "Internet (CRC)"
    bool deleteSource = false;          // Check2 "Effacer Wav-Aif"

    bool operator==(const EncoderSettings &) const = default;
};
