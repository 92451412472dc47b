// What the encoders read: every input format, sound as its source once
// encoded (its length, the level of each channel and which channel is
// which); MP3s encoded again, behind any tags; WAV files whose length is
// left open, followed by zeros, by more than their header announces, or
// damaged before their sound; beyond 4 GiB.
#include "support.h"

#include "bitrates.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace enctest {

// Beyond two channels, each goes to its side: front channels at full level,
// centre and surround ones at -3 dB, the low-frequency channel nowhere; each
// side scaled so that its gains add up to one.
constexpr double k3dB = 0.70710678;
constexpr double kSixSide = 1.0 + 2 * k3dB;
// front left, front right, centre, low frequencies, side left, side right
const Mix kSixToStereo{{1 / kSixSide, 0, k3dB / kSixSide, 0, k3dB / kSixSide, 0},
                       {0, 1 / kSixSide, k3dB / kSixSide, 0, 0, k3dB / kSixSide}};
// front left, front right, centre
constexpr double kThreeSide = 1.0 + k3dB;
const Mix kThreeToStereo{{1 / kThreeSide, 0, k3dB / kThreeSide}, {0, 1 / kThreeSide, k3dB / kThreeSide}};
// front left, front right, rear left, rear right (from the file's channel map)
const Mix kQuadToStereo{{1 / kThreeSide, 0, k3dB / kThreeSide, 0}, {0, 1 / kThreeSide, 0, k3dB / kThreeSide}};
// Four channels in the usual WAV order: front left, front right, centre,
// side left.
constexpr double kQuadLeft = 1.0 + 2 * k3dB;
const Mix kQuadInWavOrder{{1 / kQuadLeft, 0, k3dB / kQuadLeft, k3dB / kQuadLeft}, {0, 1 / kThreeSide, k3dB / kThreeSide, 0}};
// Four channels, the first one the low-frequency channel, the others in
// the usual WAV order: front left, front right, centre.
const Mix kLowThenThree{{0, 1 / kThreeSide, 0, k3dB / kThreeSide}, {0, 0, 1 / kThreeSide, k3dB / kThreeSide}};

struct FormatCase {
    const char* name;
    const char* file;
    Sound sound;
    int mp3Rate;
    Mix mix = {};       // empty: the source's channels unchanged
    bool clean = true;  // nothing but the source's tones
    std::optional<std::uint32_t> channelMask = {}; // written over the WAVE_FORMAT_EXTENSIBLE mask
};

// Replaces the channel mask of a WAVE_FORMAT_EXTENSIBLE file.
void setChannelMask(const fs::path& wav, std::uint32_t mask)
{
    std::string bytes = slurp(wav);
    const std::size_t at = bytes.find("fmt ") + 8 + 20;
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((mask >> (8 * i)) & 0xFF);
    writeText(wav, bytes);
}

using InputFormats = CaseTest<FormatCase>;

TEST_P(InputFormats, SoundLikeTheirSource)
{
    const FormatCase& c = GetParam();
    writeSound(dir / c.file, c.sound);
    if (c.channelMask)
        setChannelMask(dir / c.file, *c.channelMask);
    fs::create_directory(dir / "out");

    const Outcome r = run(kBladeEnc, {"-128", c.file, "-outdir=out"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const fs::path mp3 = dir / "out" / (fs::path(c.file).stem().string() + ".mp3");
    const Mp3Headers h = readHeaders(mp3);
    EXPECT_TRUE(h.clean);
    EXPECT_EQ(h.bitrates, std::set<int>{128});
    EXPECT_EQ(h.sampleRates, std::set<int>{c.mp3Rate});

    soundcheck::Expectation e = expectation(c.sound, c.mix);
    if (!c.clean)
        e.cleanBelowDb = 0;
    expectSoundsLike(mp3, dir / c.file, e);
}

constexpr int kWav = SF_FORMAT_WAV;
constexpr int kAiff = SF_FORMAT_AIFF;

INSTANTIATE_TEST_SUITE_P(
    Encoders, InputFormats,
    testing::Values(
        FormatCase{"wav_u8_mono_22k", "a.wav", {kWav | SF_FORMAT_PCM_U8, 1, 22050}, 22050},
        FormatCase{"wav_16_stereo", "a.wav", {kWav | SF_FORMAT_PCM_16, 2, 44100}, 44100},
        FormatCase{"wav_24_stereo_48k", "a.wav", {kWav | SF_FORMAT_PCM_24, 2, 48000}, 48000},
        FormatCase{"wav_32_stereo_32k", "a.wav", {kWav | SF_FORMAT_PCM_32, 2, 32000}, 32000},
        FormatCase{"wav_float_stereo", "a.wav", {kWav | SF_FORMAT_FLOAT, 2, 44100}, 44100},
        FormatCase{"wav_double_mono", "a.wav", {kWav | SF_FORMAT_DOUBLE, 1, 48000}, 48000},
        FormatCase{"aiff_float_stereo", "a.aiff", {kAiff | SF_FORMAT_FLOAT, 2, 44100}, 44100},
        // Beyond full scale: clipped (its tone drops to 0.61 of the source's
        // in the clipped sine), never wrapped, never scaled down.
        FormatCase{"wav_float_beyond_full_scale", "a.wav", {kWav | SF_FORMAT_FLOAT, 2, 44100, 1.0, 2.0}, 44100,
                   {{0.609, 0}, {0, 0.609}}, false},
        FormatCase{"wav_16_six_channels", "a.wav", {kWav | SF_FORMAT_PCM_16, 6, 48000}, 48000, kSixToStereo},
        FormatCase{"wav_32_three_channels_full_scale", "a.wav", {kWav | SF_FORMAT_PCM_32, 3, 44100, 1.0, 1.0, 441}, 44100,
                   kThreeToStereo},
        FormatCase{"wav_32_six_channels_full_scale", "a.wav", {kWav | SF_FORMAT_PCM_32, 6, 44100, 1.0, 1.0, 441}, 44100,
                   kSixToStereo},
        FormatCase{"wavex_quad_by_its_channel_map", "a.wav",
                   {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 44100, 1.0, 0.5, 0,
                    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT}},
                   44100, kQuadToStereo},
        // Masks with fewer bits than channels, or SPEAKER_ALL: the channels
        // without a position take the usual WAV order's free places.
        FormatCase{"wavex_quad_mask_front_left_only", "a.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 44100, 1.0, 0.5},
                   44100, kQuadInWavOrder, true, 0x1},
        FormatCase{"wavex_quad_mask_low_frequencies_only", "a.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 44100, 1.0, 0.5},
                   44100, kLowThenThree, true, 0x8},
        FormatCase{"wavex_quad_mask_unknown_bit", "a.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 44100, 1.0, 0.5},
                   44100, kQuadInWavOrder, true, 0x40000},
        FormatCase{"wavex_quad_mask_speaker_all", "a.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, 44100, 1.0, 0.5},
                   44100, kQuadInWavOrder, true, 0x80000000},
        // Compressed formats, through libsndfile; the MP3 is compared with
        // what libsndfile decodes of them.
        FormatCase{"flac_24_stereo", "a.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100}, 44100},
        FormatCase{"flac_16_mono_named_wav", "a.wav", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050}, 22050},
        FormatCase{"ogg_vorbis_stereo", "a.ogg", {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100}, 44100},
        // Opus leaves codec noise in the last tenth of so short a sound.
        FormatCase{"opus_stereo", "a.opus", {SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000}, 48000, {}, false},
        FormatCase{"opus_mono_16k", "a.opus", {SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 16000}, 16000, {}, false},
        FormatCase{"mp3_stereo", "a.mp3", {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100}, 44100},
        FormatCase{"mp3_mono_22k", "a.mp3", {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050}, 22050},
        FormatCase{"aif_16_stereo", "a.aif", {kAiff | SF_FORMAT_PCM_16, 2, 44100}, 44100},
        FormatCase{"aiff_24_mono", "a.aiff", {kAiff | SF_FORMAT_PCM_24, 1, 44100}, 44100},
        FormatCase{"wav_named_cor", "chanson.cor", {kWav | SF_FORMAT_PCM_16, 2, 44100, 1.3}, 44100},
        FormatCase{"aiff_named_cor", "strement.cor", {kAiff | SF_FORMAT_PCM_16, 2, 44100, 0.7}, 44100}),
    CaseName());

// MP3 files as input: encoded again (at another bitrate, say) to exactly
// the length libsndfile decodes, also from an MP3 without an information
// frame, whose length libsndfile can only guess before reading it; never
// onto themselves.
struct Mp3InputCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    std::string output;             // the MP3 written; empty when refused
    bool withoutInformationFrame = false; // the source made by the lame program, "-t"
};

using Mp3Inputs = CaseTest<Mp3InputCase>;

TEST_P(Mp3Inputs, AreEncodedAgainButNeverOntoThemselves)
{
    const Mp3InputCase& c = GetParam();
    const Sound sound{SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 1.5};
    if (c.withoutInformationFrame) {
        ASSERT_FALSE(std::string(LAME_PATH).empty()) << "the lame program is missing (scripts/install-deps.sh)";
        writeSound(dir / "son.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.5});
        ASSERT_EQ(run(LAME_PATH, {"--quiet", "-t", "-b", "192", "son.wav", "x.mp3"}, dir.path()).exitCode, 0);
        fs::remove(dir / "son.wav");
    } else {
        writeSound(dir / "x.mp3", sound);
    }
    fs::create_directory(dir / "out");
    const std::string before = slurp(dir / "x.mp3");

    const Outcome r = run(*c.program, c.args, dir.path());
    EXPECT_TRUE(slurp(dir / "x.mp3") == before) << "the source changed";
    if (c.output.empty()) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("sortie"), std::string::npos) << r.err;
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"x.mp3"});
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    soundcheck::Expectation e = expectation({sound.format, 2, 44100, 1.5});
    if (c.withoutInformationFrame) {
        // Its sound keeps the encoder's delay and padding, silence that
        // the first and last tenths do not hold as a steady tone.
        e.levelToleranceDb = 2.5;
        e.cleanBelowDb = 0;
    }
    expectSoundsLike(dir / c.output, dir / "x.mp3", e);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3Inputs,
    testing::Values(Mp3InputCase{"again_at_another_bitrate", &kBladeEnc, {"-64", "x.mp3", "-outdir=out"}, "out/x.mp3"},
                    Mp3InputCase{"without_information_frame", &kPlugger, {"-b", "128", "x.mp3", "out/y.mp3"}, "out/y.mp3", true},
                    Mp3InputCase{"bladeenc_onto_itself", &kBladeEnc, {"-delete", "-160", "x.mp3"}, ""},
                    Mp3InputCase{"plugger_onto_itself", &kPlugger, {"-b", "128", "x.mp3", "./x.mp3"}, ""},
                    Mp3InputCase{"l3enc_onto_itself", &kBladeEnc, {"x.mp3", "x.mp3", "-br", "128000"}, ""}),
    CaseName());

// MP3 files behind tags that libsndfile would not pass itself (an ID3v2
// tag written twice, one with its footer, zeros after a tag, an APEv2 tag):
// encoded whole, the first tag's title carried over; cut short behind them,
// refused as others are.
struct TaggedCase {
    const char* name;
    std::string tags;
    bool titled; // the first tag is an ID3v2 one with the title
};

using TaggedMp3s = CaseTest<TaggedCase>;

// An ID3v2 tag of version `version` holding the title "titre", with its
// footer when asked.
std::string id3v2Titled(char version, bool footer = false)
{
    const std::string frame = "TIT2" + std::string("\0\0\0\x07\0\0\0titre\0", 13);
    const std::string head = std::string("ID3") + version + '\0' + (footer ? '\x10' : '\0') + std::string(3, '\0') +
                             static_cast<char>(frame.size());
    return head + frame + (footer ? "3DI" + head.substr(3) : "");
}

TEST_P(TaggedMp3s, AreEncodedWholeOrRefusedWhenCutShort)
{
    const TaggedCase& c = GetParam();
    writeSound(dir / "plain.mp3", {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 2.0});
    std::string frames = slurp(dir / "plain.mp3");
    frames.erase(0, firstFrameAt(frames));
    writeText(dir / "plain.mp3", frames);
    writeText(dir / "whole.mp3", c.tags + frames);
    writeText(dir / "cut.mp3", c.tags + frames.substr(0, frames.size() * 6 / 10));

    const Outcome whole = run(kBladeEnc, {"whole.mp3", "-outdir=out"}, dir.path());
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(soundcheck::decodeMp3((dir / "out" / "whole.mp3").string()).frames, soundcheck::readSound((dir / "plain.mp3").string()).frames);
    const auto tag = readId3Tag(dir / "out" / "whole.mp3");
    EXPECT_EQ(tag.frames.count("TIT2") ? tag.frames.at("TIT2") : "", c.titled ? "titre" : "");

    const Outcome cut = run(kBladeEnc, {"-delete", "cut.mp3", "-outdir=out"}, dir.path());
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("« cut.mp3 » : fichier MP3 tronqué ou abîmé"), std::string::npos) << cut.err;
    EXPECT_TRUE(fs::exists(dir / "cut.mp3"));
    EXPECT_FALSE(fs::exists(dir / "out" / "cut.mp3"));
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, TaggedMp3s,
    testing::Values(TaggedCase{"id3v2_tag_written_twice", id3v2Titled(3) + id3v2Titled(3), true},
                    TaggedCase{"id3v24_tag_with_its_footer", id3v2Titled(4, true), true},
                    TaggedCase{"zeros_after_the_tag", id3v2Titled(3) + std::string(1000, '\0'), true},
                    TaggedCase{"ape_tag", std::string("APETAGEX\xD0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0\xA0", 24) +
                                              std::string(8, '\0') +
                                              std::string("APETAGEX\xD0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0\x80", 24) +
                                              std::string(8, '\0'),
                               false}),
    CaseName());

// WAV files whose header leaves the length of the sound open, as writers
// that stream leave them: the sound runs to the end of the file. (A data
// size of 0 with an exact RIFF size is no sound at all: badinputs_test.cpp.)
struct StreamCase {
    const char* name;
    std::optional<std::uint32_t> riffSize; // nothing: the right size
    std::uint32_t dataSize;
};

using StreamedWavs = CaseTest<StreamCase>;

void putLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
}

TEST_P(StreamedWavs, AreReadToTheEndOfTheFile)
{
    const StreamCase& c = GetParam();
    const Sound sound;
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / "son.wav", sound);
    std::string bytes = slurp(dir / "ref" / "son.wav");
    if (c.riffSize)
        putLittleEndian(bytes, 4, *c.riffSize);
    putLittleEndian(bytes, bytes.find("data") + 4, c.dataSize);
    writeText(dir / "in.wav", bytes);

    const Outcome r = run(kBladeEnc, {"-delete", "in.wav"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.mp3"});
    expectSoundsLike(dir / "in.mp3", dir / "ref" / "son.wav", expectation(sound));
}

INSTANTIATE_TEST_SUITE_P(Encoders, StreamedWavs,
                         testing::Values(StreamCase{"sizes_left_at_zero", 0, 0},
                                         StreamCase{"sizes_left_at_ff", 0xFFFFFFFF, 0xFFFFFFFF},
                                         StreamCase{"data_size_left_at_ff", std::nullopt, 0xFFFFFFFF},
                                         StreamCase{"data_size_zero_riff_size_ff", 0xFFFFFFFF, 0},
                                         // The RIFF size of the header alone, as first written.
                                         StreamCase{"data_size_zero_riff_size_of_the_header", 36, 0}),
                         CaseName());

// Files followed by zeros, as a recorder leaves a file it allocated ahead
// (64 MiB here, a hole): the zeros are no chunk and no sound, the file is
// encoded at once and whole.
struct ZerosAfterCase {
    const char* name; // and the files' extension
    int format;
};

using ZerosAfterTheSound = CaseTest<ZerosAfterCase>;

TEST_P(ZerosAfterTheSound, AreLeftAsideAndTheSoundEncodedWhole)
{
    const Sound sound{GetParam().format};
    const std::string name = std::string("in.") + GetParam().name;
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / name, sound);
    fs::copy_file(dir / "ref" / name, dir / name);
    fs::resize_file(dir / name, fs::file_size(dir / name) + (64 << 20));

    const Outcome r = run(kBladeEnc, {"-delete", name}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"in.mp3"});
    expectSoundsLike(dir / "in.mp3", dir / "ref" / name, expectation(sound));
}

INSTANTIATE_TEST_SUITE_P(Encoders, ZerosAfterTheSound,
                         testing::Values(ZerosAfterCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         ZerosAfterCase{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                         ZerosAfterCase{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                                         ZerosAfterCase{"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16}),
                         CaseName());

// Files that hold more than their header announces: a header a recorder
// did not bring up to date before it stopped (the sizes of 1 s of a 3-second
// file), or bytes appended after the last chunk. The MP3 holds the sound
// announced, and says what was left out; "-delete" keeps the source, as
// when its MP3 read back is refused.
struct UnannouncedCase {
    const char* name;
    int format;
    // Turns the bytes of a whole 3-second sound into the file to encode.
    std::function<void(std::string&)> change;
    std::string leftOut; // "N octets de plus …"
};

using MoreThanAnnounced = CaseTest<UnannouncedCase>;

constexpr std::uint32_t kOneSecond = 44100 * 4; // bytes of 16-bit stereo
const std::string kTwoSecondsLeftOut = "352800 octets de plus que le son annoncé par son en-tête (soit 2,0 s de son)";

// The sound of a 3-second file cut to 1 s, and 100000 bytes of noise after it.
void noiseAfterOneSecond(std::string& bytes, std::size_t soundStart)
{
    bytes.resize(soundStart + kOneSecond);
    unsigned seed = 7;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 16);
    }
}

// The header of a WAV or RF64 file of a sound 1 s long.
void wavSaysOneSecond(std::string& bytes, bool riffToo)
{
    const std::size_t data = bytes.find("data");
    putLittleEndian(bytes, data + 4, kOneSecond);
    if (riffToo)
        putLittleEndian(bytes, 4, data + 8 + kOneSecond - 8);
}

// The header of an AIFF file of a sound 1 s long.
void aiffSaysOneSecond(std::string& bytes)
{
    putBigEndian(bytes, bytes.find("COMM") + 10, 44100);
    const std::size_t ssnd = bytes.find("SSND");
    putBigEndian(bytes, ssnd + 4, 8 + kOneSecond);
    putBigEndian(bytes, 4, static_cast<std::uint32_t>(ssnd + 16 + kOneSecond - 8));
}

const std::string kW64Data("data\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16);

// The header of a Wave64 file of a sound 1 s long.
void wave64SaysOneSecond(std::string& bytes)
{
    const std::size_t data = bytes.find(kW64Data);
    putLittleEndian(bytes, data + 16, 24 + kOneSecond, 8);
    putLittleEndian(bytes, 16, data + 24 + kOneSecond, 8);
}

const std::string kList = std::string("LIST\x12\0\0\0INFOINAM\x06\0\0\0titre\0", 26);
INSTANTIATE_TEST_SUITE_P(
    Encoders, MoreThanAnnounced,
    testing::Values(
        UnannouncedCase{"wav_data_and_riff_sizes_of_one_second", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        [](std::string& b) { wavSaysOneSecond(b, true); }, kTwoSecondsLeftOut},
        UnannouncedCase{"wav_riff_size_of_the_file_data_size_of_one_second", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        [](std::string& b) { wavSaysOneSecond(b, false); }, kTwoSecondsLeftOut},
        UnannouncedCase{"wav_one_second_a_list_chunk_then_two_more", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        [](std::string& b) {
                            wavSaysOneSecond(b, false);
                            b.insert(b.find("data") + 8 + kOneSecond, kList);
                            putLittleEndian(b, 4, b.size() - 8);
                        },
                        kTwoSecondsLeftOut},
        UnannouncedCase{"rf64_ds64_size_of_one_second", SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                        [](std::string& b) {
                            const std::size_t ds64 = b.find("ds64");
                            putLittleEndian(b, ds64 + 16, kOneSecond, 8);
                            putLittleEndian(b, ds64 + 24, 44100, 8);
                        },
                        kTwoSecondsLeftOut},
        UnannouncedCase{"aiff_comm_and_ssnd_of_one_second", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, aiffSaysOneSecond,
                        kTwoSecondsLeftOut},
        UnannouncedCase{"wave64_data_size_of_one_second", SF_FORMAT_W64 | SF_FORMAT_PCM_16, wave64SaysOneSecond,
                        kTwoSecondsLeftOut},
        UnannouncedCase{"au_data_size_of_one_second", SF_FORMAT_AU | SF_FORMAT_PCM_16,
                        [](std::string& b) { putBigEndian(b, 8, kOneSecond); }, kTwoSecondsLeftOut},
        UnannouncedCase{"wave64_then_noise", SF_FORMAT_W64 | SF_FORMAT_PCM_16,
                        [](std::string& b) {
                            wave64SaysOneSecond(b);
                            noiseAfterOneSecond(b, b.find(kW64Data) + 24);
                        },
                        "100000 octets de plus que le son annoncé par son en-tête (soit 0,6 s de son)"},
        UnannouncedCase{"wav_then_noise", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        [](std::string& b) {
                            wavSaysOneSecond(b, true);
                            noiseAfterOneSecond(b, b.find("data") + 8);
                        },
                        "100000 octets de plus"},
        UnannouncedCase{"aiff_then_noise", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                        [](std::string& b) {
                            aiffSaysOneSecond(b);
                            noiseAfterOneSecond(b, b.find("SSND") + 16);
                        },
                        "100000 octets de plus"}),
    CaseName());

TEST_P(MoreThanAnnounced, GiveTheMp3OfWhatIsAnnouncedAndKeepTheSource)
{
    const UnannouncedCase& c = GetParam();
    writeSound(dir / "trois", {c.format, 2, 44100, 3.0});
    std::string bytes = slurp(dir / "trois");
    c.change(bytes);
    writeText(dir / "son", bytes);

    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "-delete" : "without -delete");
        fs::remove(dir / "son.mp3");
        std::vector<std::string> args{"son"};
        if (deleting)
            args.insert(args.begin(), "-delete");
        const Outcome r = run(kBladeEnc, args, dir.path());
        const std::string said = deleting ? "« son » : encodé, mais le fichier source n'est pas effacé : le fichier contient "
                                          : "« son » : attention : le fichier contient ";
        EXPECT_EQ(r.exitCode, deleting ? 1 : 0) << r.err;
        EXPECT_NE(r.err.find(said + c.leftOut), std::string::npos) << r.err;
        EXPECT_TRUE(slurp(dir / "son") == bytes) << "the source is gone or changed";
        const soundcheck::Sound mp3 = soundcheck::decodeMp3((dir / "son.mp3").string());
        EXPECT_EQ(mp3.frames, 44100) << "not the sound announced";
    }
}

// Sound beyond full scale (a floating-point file) is clipped in the MP3, so
// -delete keeps the source and says why; sound at full scale, from a float
// or a 32-bit file, folded or not, is all in the MP3 and the source goes.
struct FullScaleCase {
    const char* name;
    Sound sound;
    bool beyond;
};

using FullScale = CaseTest<FullScaleCase>;

TEST_P(FullScale, SoundBeyondItKeepsTheSource)
{
    const FullScaleCase& c = GetParam();
    writeSound(dir / "son.wav", c.sound);
    const std::string bytes = slurp(dir / "son.wav");

    const Outcome r = run(kBladeEnc, {"-delete", "son.wav"}, dir.path());
    const std::string said = "« son.wav » : encodé, mais le fichier source n'est pas effacé : le son dépasse la pleine échelle : ";
    EXPECT_EQ(r.exitCode, c.beyond ? 1 : 0) << r.err;
    EXPECT_EQ(r.err.find(said) != std::string::npos, c.beyond) << r.err;
    EXPECT_TRUE(fs::exists(dir / "son.mp3"));
    if (c.beyond)
        EXPECT_TRUE(slurp(dir / "son.wav") == bytes) << "the source is gone or changed";
    else
        EXPECT_FALSE(fs::exists(dir / "son.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, FullScale,
    testing::Values(FullScaleCase{"float_twice_full_scale", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 1.0, 2.0}, true},
                    FullScaleCase{"double_mono_twice_full_scale", {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000, 1.0, 2.0}, true},
                    FullScaleCase{"float_at_full_scale", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 1.0, 1.0}, false},
                    FullScaleCase{"pcm_32_six_channels_at_full_scale", {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 6, 44100, 1.0, 1.0, 441}, false}),
    CaseName());

// Intact sound behind damage that libsndfile stops at: an odd-sized chunk
// without its padding byte, a chunk whose id is no text before the sound.
// The sound is found and encoded whole.
struct RepairCase {
    const char* name;
    std::string before; // the chunk put before the sound chunk
};

using DamagedWavs = CaseTest<RepairCase>;

TEST_P(DamagedWavs, AreReadWhereTheirSoundCanBeFound)
{
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0};
    writeSound(dir / "ref.wav", sound);
    std::string bytes = slurp(dir / "ref.wav");
    bytes.insert(bytes.find("data"), GetParam().before);
    putLittleEndian(bytes, 4, bytes.size() - 8);
    writeText(dir / "in.wav", bytes);

    const Outcome r = run(kBladeEnc, {"-delete", "in.wav"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectSoundsLike(dir / "in.mp3", dir / "ref.wav", expectation(sound));
    EXPECT_FALSE(fs::exists(dir / "in.wav"));
}

INSTANTIATE_TEST_SUITE_P(Encoders, DamagedWavs,
                         testing::Values(RepairCase{"odd_chunk_without_its_padding", std::string("LIST\x03\0\0\0abc", 11)},
                                         RepairCase{"chunk_whose_id_is_no_text",
                                                    std::string("\x01\x02\x03\x04\x0a\0\0\0", 8) + "0123456789"}),
                         CaseName());

// Where a sparse file reads fast: holes of a memory file system are read
// without filling the page cache (seconds of system time for 4 GiB
// elsewhere).
fs::path sparseFriendlyFolder()
{
    struct statfs fs {};
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_bsize > (64ULL << 20) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

// Beyond 4 GiB the sizes of a WAV header cannot be right; a file that says
// 0xFFFFFFFF is read to its end. Made cheaply: a sparse file of 256 channels
// of doubles (so that 4 GiB hold only 44 s of sound), silent but for a tone
// in its last tenth of a second, beyond 4 GiB.
TEST(LargeWav, Over4GiBWithOpenSizesIsReadToItsEnd)
{
    TempFolder dir(sparseFriendlyFolder());
    constexpr int kChannels = 256, kRate = 48000;
    constexpr long kFrameBytes = kChannels * 8;
    constexpr long kFrames = (4L << 30) / kFrameBytes + kRate / 2;
    constexpr long kTail = kRate / 10;
    constexpr double kPitch = 441, kAmplitude = 0.5;

    std::string header = "RIFF....WAVEfmt ";
    auto put16 = [&](int v) { header += static_cast<char>(v & 0xFF), header += static_cast<char>((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(static_cast<int>(v & 0xFFFF)), put16(static_cast<int>(v >> 16)); };
    put32(16);
    put16(3); // IEEE floating point
    put16(kChannels);
    put32(kRate);
    put32(kRate * kFrameBytes);
    put16(kFrameBytes);
    put16(64);
    header += "data";
    put32(0xFFFFFFFF);
    putLittleEndian(header, 4, 0xFFFFFFFF);

    const fs::path wav = dir / "long.wav";
    writeText(wav, header);
    std::error_code ec;
    fs::resize_file(wav, header.size() + static_cast<std::uintmax_t>((kFrames - kTail) * kFrameBytes), ec);
    if (ec)
        GTEST_SKIP() << "no room for a sparse file of 4 GiB: " << ec.message();
    std::vector<double> tail(static_cast<std::size_t>(kTail * kChannels));
    for (long f = 0; f < kTail; ++f) {
        const double v = kAmplitude * std::sin(2 * M_PI * kPitch * static_cast<double>(f) / kRate);
        std::fill_n(tail.begin() + f * kChannels, kChannels, v);
    }
    {
        std::ofstream out(wav, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size() * sizeof(double)));
        ASSERT_TRUE(out.good());
    }
    ASSERT_GT(fs::file_size(wav), 4ULL << 30);

    const Outcome r = run(kBladeEnc, {"-delete", "long.wav"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"long.mp3"});
    const soundcheck::Sound mp3 = soundcheck::decodeMp3((dir / "long.mp3").string());
    ASSERT_TRUE(mp3.ok) << mp3.error;
    ASSERT_EQ(mp3.frames, kFrames);
    ASSERT_EQ(mp3.channels.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        // All the channels carry the tone in phase, so each side has it whole.
        const long from = kFrames - kTail + 1152;
        EXPECT_NEAR(soundcheck::decibels(soundcheck::toneAmplitude(mp3, c, kPitch, from, kFrames - 1152) / kAmplitude), 0, 1);
        EXPECT_LT(soundcheck::decibels(soundcheck::rms(mp3, c, from - kRate / 5, from - kRate / 20)), -60);
    }
}

} // namespace enctest
