// The checks an MP3 passes before it is put in place (and before a source
// is deleted), on MP3 files damaged on purpose: each damage is found. The
// read-back decodes the frames as they come (here, the file's own frames
// after its information frame) and reads the information frame from the
// file, as players do.
#include "support.h"

#include "check/readback.h"
#include "check/verify.h"
#include "cli/messages.h"
#include "input/soundprofile.h"
#include "mp3/lameencoder.h"
#include "mp3/mp3headwriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace enctest {
namespace {

constexpr int kRate = 44100;
constexpr long kFrames = kRate; // one second

// One second of stereo at half scale: 220 Hz on the left, 440 Hz on the
// right, or silence on the channels asked.
std::vector<int> stereoSound(bool leftSounds, bool rightSounds)
{
    std::vector<int> pcm(static_cast<std::size_t>(2 * kFrames));
    for (long f = 0; f < kFrames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        pcm[static_cast<std::size_t>(2 * f)] = leftSounds ? static_cast<int>(1e9 * std::sin(2 * M_PI * 220 * t)) : 0;
        pcm[static_cast<std::size_t>(2 * f + 1)] = rightSounds ? static_cast<int>(1e9 * std::sin(2 * M_PI * 440 * t)) : 0;
    }
    return pcm;
}

// The profile of `source` (two channels), handed to the encoder as `heard`
// (what the fold or the mix made of it).
enc::SoundProfile profileOf(const std::vector<int>& source, const std::vector<int>& heard)
{
    std::vector<float> samples(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        samples[i] = static_cast<float>(source[i] / 2147483648.0);
    enc::SoundProfile profile(2, 2, 2, kRate, kRate);
    profile.add(samples.data(), heard.data(), kFrames);
    profile.finish();
    return profile;
}

// Encodes the sound into `path`, as the encoder does, and returns what the
// encoder knows of the MP3.
enc::Mp3Facts encode(const std::vector<int>& pcm, const fs::path& path)
{
    enc::LameEncoder::Settings settings; // stereo, 128 kbit/s
    settings.inputRate = kRate;
    auto made = enc::LameEncoder::create(settings);
    EXPECT_TRUE(made.ok());
    const std::unique_ptr<enc::LameEncoder> lame = std::move(*made);
    std::string bytes;
    const enc::LameEncoder::Sink sink = [&](const unsigned char* data, std::size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return enc::Status();
    };
    EXPECT_TRUE(lame->encode(pcm.data(), kFrames, sink).ok());
    EXPECT_TRUE(lame->flush(sink).ok());
    const auto info = lame->infoFrame();
    bytes.replace(0, info.size(), reinterpret_cast<const char*>(info.data()), info.size());
    writeText(path, bytes);
    return enc::mp3Facts(*lame, 0);
}

struct Damage {
    const char* name;
    bool leftSounds, rightSounds;     // what the MP3 was made from
    long cutBytes;                    // removed from the end
    std::string appended;             // added at the end
    const char* framesFinding;        // in the reason of the cheap check; "" when it passes
    const char* decodedFinding;       // in the reason of the full check; "" when it passes
    bool heardSilence = false;        // the encoder was handed silence for the sounding source (a fold that drops it)
    int paddingSaid = -1;             // the padding the information frame announces instead of the true one
};

// Makes the information frame of `mp3` announce `padding`, its own CRC
// made right again: a frame players take, and believe.
void announcePadding(const fs::path& mp3, int padding)
{
    const InfoFrame info = readInfoFrame(mp3);
    std::string file = info.file;
    const std::size_t at = info.start + info.id + kInfoDelayPadding;
    const std::uint32_t delay = bigEndian(file, at, 3) >> 12;
    const std::uint32_t both = (delay << 12) | static_cast<std::uint32_t>(padding);
    for (int i = 0; i < 3; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<char>((both >> (8 * (2 - i))) & 0xFF);
    const std::size_t crcAt = info.start + info.id + kInfoTagCrc;
    const std::uint16_t crc = soundcheck::lameCrc16(file, info.start, crcAt);
    file[crcAt] = static_cast<char>(crc >> 8);
    file[crcAt + 1] = static_cast<char>(crc & 0xFF);
    writeText(mp3, file);
}

using Checks = CaseTest<Damage>;

TEST_P(Checks, FindTheDamage)
{
    const Damage& c = GetParam();
    const fs::path mp3 = dir / "son.mp3";
    const enc::Mp3Facts facts = encode(stereoSound(c.leftSounds, c.rightSounds), mp3);
    if (c.cutBytes > 0)
        fs::resize_file(mp3, fs::file_size(mp3) - static_cast<std::uintmax_t>(c.cutBytes));
    if (!c.appended.empty())
        writeText(mp3, slurp(mp3) + c.appended);
    if (c.paddingSaid >= 0)
        announcePadding(mp3, c.paddingSaid);

    // Checked against a source whose two channels sound, handed to the
    // encoder as they are (or as silence).
    const std::vector<int> source = stereoSound(true, true);
    const enc::SoundProfile profile = profileOf(source, c.heardSilence ? stereoSound(false, false) : source);
    const int fd = open(mp3.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const enc::Status framesChecked = enc::checkFrames(fd, profile, facts);
    const std::string frames = framesChecked ? "" : enc::describe(framesChecked.error());
    close(fd);
    enc::ReadBack readBack(kRate, 2, facts.encoderDelay, readInfoFrame(mp3).length);
    const std::string bytes = slurp(mp3);
    // In pieces of any size, as blocks come.
    for (std::size_t at = 0; at < bytes.size(); at += 40000) {
        const std::string piece = bytes.substr(at, 40000);
        readBack.feed(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    }
    const enc::Status decodedChecked = readBack.check(mp3.string(), profile, facts);
    const std::string decoded = decodedChecked ? "" : enc::describe(decodedChecked.error());

    if (*c.framesFinding == '\0')
        EXPECT_EQ(frames, "");
    else
        EXPECT_NE(frames.find(c.framesFinding), std::string::npos) << frames;
    if (*c.decodedFinding == '\0')
        EXPECT_EQ(decoded, "");
    else
        EXPECT_NE(decoded.find(c.decodedFinding), std::string::npos) << decoded;
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Checks,
    testing::Values(Damage{"intact", true, true, 0, "", "", ""},
                    Damage{"last_frames_lost", true, true, 5 * 418, "", "trames", "dure"},
                    Damage{"bytes_after_the_frames", true, true, 0, "TAG fin de fichier", "abîmé", ""},
                    Damage{"made_from_silence", false, false, 0, "", "", "muet"},
                    Damage{"source_lost_in_the_fold", false, false, 0, "", "", "le fichier son ne l'est pas", true},
                    Damage{"right_channel_lost", true, false, 0, "", "", "canal droit"},
                    Damage{"information_frame_says_shorter", true, true, 0, "", "", "dure", false, 2000},
                    Damage{"information_frame_says_longer", true, true, 0, "", "", "dure", false, 100}),
    CaseName());

} // namespace
} // namespace enctest
