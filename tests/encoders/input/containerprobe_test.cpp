// The container probes in process, on bytes crafted for each case: what a
// WAV, RF64 or AIFF header says of its sound chunk, a tag in a chunk, a NIST
// count, where an Ogg stream ends and whether others follow, a second FLAC
// stream, the frames an MP3 announces and those beyond them.
#include "input/containerprobe.h"
#include "support.h"
#include "uniquefd.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace enctest {
namespace {

// Bytes seen as a file open for reading, as the probes take it, followed
// by `zeros` zero bytes (a hole: they cost no memory).
class BytesFile {
public:
    explicit BytesFile(const std::string& bytes, std::uint64_t zeros = 0)
        : fd_(memfd_create("probe", MFD_CLOEXEC)), size_(bytes.size() + zeros)
    {
        if (!fd_ || ::write(fd_.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0)
            throw std::runtime_error("cannot hold the bytes in memory");
    }
    int fd() const { return fd_.get(); }
    std::uint64_t size() const { return size_; }

private:
    UniqueFd fd_;
    std::uint64_t size_;
};

std::string le32(std::uint64_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string be32(std::uint64_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le64(std::uint64_t v)
{
    return le32(v & 0xFFFFFFFFu) + le32(v >> 32);
}

// A RIFF chunk: its id, its size field (the payload's size unless told)
// and its payload, padded to an even size.
std::string riffChunk(const std::string& id, const std::string& payload, std::optional<std::uint64_t> size = {})
{
    return id + le32(size.value_or(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}
std::string aiffChunk(const std::string& id, const std::string& payload, std::optional<std::uint64_t> size = {})
{
    return id + be32(size.value_or(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}

const std::string kFmt = riffChunk("fmt ", std::string(16, '\1'));

// A Wave64 chunk: its GUID (a name, then the tail of Wave64's own GUIDs),
// its size (header included) and its payload, padded to a multiple of 8.
std::string w64Chunk(const std::string& name, const std::string& payload, std::optional<std::uint64_t> size = {})
{
    const std::string tail("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12);
    return name + tail + le64(size.value_or(24 + payload.size())) + payload + std::string((8 - payload.size() % 8) % 8, '\0');
}
std::string w64(const std::string& chunks)
{
    const std::string riff("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    const std::string wave = w64Chunk("wave", "").substr(0, 16);
    return riff + le64(40 + chunks.size()) + wave + chunks;
}

// A WAV file of `chunks`, its RIFF size exact unless told.
std::string wav(const std::string& chunks, std::optional<std::uint32_t> riffSize = {})
{
    return "RIFF" + le32(riffSize.value_or(4 + chunks.size())) + "WAVE" + chunks;
}
std::string aiff(const std::string& chunks)
{
    return "FORM" + be32(4 + chunks.size()) + "AIFF" + chunks;
}

const std::string kSound(100, '\x55');
const std::string kTag = "ID3\x03" + std::string(6, '\0');

// A NIST SPHERE header: text, 1024 bytes.
std::string nist(const std::string& fields)
{
    std::string header = "NIST_1A\n   1024\n" + fields + "end_head\n";
    header.resize(1024, ' ');
    return header + kSound;
}

// An Ogg page of stream `serial` with `flags` (0x02 begins a stream, 0x04
// ends it), holding segments of the sizes given.
std::string oggPage(int flags, std::uint32_t serial, const std::vector<int>& segments)
{
    std::string page = "OggS";
    page += '\0';
    page += static_cast<char>(flags);
    page += std::string(8, '\0') + le32(serial) + le32(0) + le32(0);
    page += static_cast<char>(segments.size());
    std::string body;
    for (const int size : segments) {
        page += static_cast<char>(size);
        body += std::string(static_cast<std::size_t>(size), 'x');
    }
    return page + body;
}
constexpr int kBegins = 0x02, kEnds = 0x04;

std::string oggStream(std::uint32_t serial)
{
    return oggPage(kBegins, serial, {30}) + oggPage(0, serial, {255, 255, 40}) + oggPage(kEnds, serial, {200});
}

std::string withoutLastByte(std::string bytes)
{
    bytes.pop_back();
    return bytes;
}

std::vector<int> largestPage()
{
    return std::vector<int>(255, 255);
}

// The start of a FLAC stream: its marker and its STREAMINFO block.
std::string flacStart()
{
    return "fLaC" + std::string("\x80\x00\x00\x22", 4) + std::string(34, '\x11');
}
// Compressed frames, as far as the probe sees them.
std::string flacFrames(std::size_t bytes)
{
    return std::string(bytes, '\x42');
}

// MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz, stereo: 417 bytes.
constexpr std::size_t kFrameBytes = 417;
// A frame (with a CRC when asked), `text` written `at` bytes into it.
std::string mp3Frame(bool crc = false, const std::string& text = "", std::size_t at = 0)
{
    std::string frame(kFrameBytes, '\0');
    frame.replace(0, 4, std::string("\xFF", 1) + (crc ? "\xFA" : "\xFB") + std::string("\x90\x00", 2));
    frame.replace(at, text.size(), text);
    return frame;
}
std::string mp3Frames(int count)
{
    std::string frames;
    for (int i = 0; i < count; ++i)
        frames += mp3Frame();
    return frames;
}
// An information frame announcing `frames` frames, its tag `at` bytes into the frame.
std::string infoFrame(std::uint32_t frames, std::size_t at = 36, bool crc = false, const std::string& tag = "Info")
{
    return mp3Frame(crc, tag + be32(1) + be32(frames), at);
}

const std::string kId3v1 = "TAG" + std::string(125, ' ');

// The reads this thread has made so far (system calls, from /proc): the
// difference tells a probe's reads.
long readsSoFar()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            return value;
    }
    throw std::runtime_error("no count of reads in /proc/thread-self/io");
}

} // namespace

struct ChunkCase {
    std::string name;
    std::string bytes;
    enc::SoundChunk::Kind kind;
    std::uint64_t start = 0;
    std::uint64_t declared = 0;
    bool lengthOpen = false;
    bool cutShort = false;
    bool noSound = false;
};

using SoundChunks = CaseTest<ChunkCase>;

TEST_P(SoundChunks, SayWhereTheSoundIsAndWhetherItIsAllThere)
{
    const ChunkCase& c = GetParam();
    const BytesFile file(c.bytes);
    const enc::SoundChunk chunk = enc::findSoundChunk(file.fd(), file.size());
    EXPECT_EQ(chunk.kind, c.kind);
    if (c.kind != enc::SoundChunk::None) {
        EXPECT_EQ(chunk.start, c.start);
        EXPECT_EQ(chunk.declared, c.declared);
    }
    EXPECT_EQ(chunk.lengthOpen(file.size()), c.lengthOpen);
    EXPECT_EQ(chunk.cutShort(file.size()), c.cutShort);
    EXPECT_EQ(chunk.noSound(file.size()), c.noSound);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SoundChunks,
    testing::Values(
        ChunkCase{"wav_whole", wav(kFmt + riffChunk("data", kSound)), enc::SoundChunk::Wave, 44, 100},
        ChunkCase{"wav_cut_short", wav(kFmt + riffChunk("data", kSound, 1000)), enc::SoundChunk::Wave, 44, 1000, false,
                  true},
        // An odd chunk before the sound is padded to an even size.
        ChunkCase{"wav_after_an_odd_chunk", wav(kFmt + riffChunk("LIST", "abc") + riffChunk("data", kSound)),
                  enc::SoundChunk::Wave, 56, 100},
        ChunkCase{"wav_streamed_all_ones", wav(kFmt + riffChunk("data", kSound, 0xFFFFFFFFu), 0xFFFFFFFFu),
                  enc::SoundChunk::Wave, 44, 0xFFFFFFFFu, true},
        ChunkCase{"wav_streamed_zero_riff_zero", wav(kFmt + riffChunk("data", kSound, 0), 0), enc::SoundChunk::Wave, 44, 0,
                  true},
        ChunkCase{"wav_streamed_zero_riff_loose", wav(kFmt + riffChunk("data", kSound, 0), 4000), enc::SoundChunk::Wave, 44,
                  0, true},
        // Other chunks follow a data size of 0 under an exact RIFF size.
        ChunkCase{"wav_no_sound_then_a_tag", wav(kFmt + riffChunk("data", "") + riffChunk("id3 ", kTag)),
                  enc::SoundChunk::Wave, 44, 0, false, false, true},
        ChunkCase{"wav_without_sound_chunk", wav(kFmt), enc::SoundChunk::None},
        ChunkCase{"rf64_size_from_ds64",
                  "RF64" + le32(0xFFFFFFFFu) + "WAVE" + riffChunk("ds64", le64(0) + le64(100) + le64(25) + le32(0)) + kFmt +
                      riffChunk("data", kSound, 0xFFFFFFFFu),
                  enc::SoundChunk::Rf64, 80, 100},
        // Beyond 4 GiB: the ds64 size is 64 bits wide.
        ChunkCase{"rf64_cut_short_beyond_4_GiB",
                  "RF64" + le32(0xFFFFFFFFu) + "WAVE" + riffChunk("ds64", le64(0) + le64(0x100000064) + le64(0) + le32(0)) +
                      kFmt + riffChunk("data", kSound, 0xFFFFFFFFu),
                  enc::SoundChunk::Rf64, 80, 0x100000064, false, true},
        // A ds64 size that would wrap around when added to the chunk's offset.
        ChunkCase{"rf64_ds64_size_wrapping_around",
                  "RF64" + le32(0xFFFFFFFFu) + "WAVE" +
                      riffChunk("ds64", le64(0) + le64(0xFFFFFFFFFFFFFFD8u) + le64(0) + le32(0)) + kFmt +
                      riffChunk("data", kSound, 0xFFFFFFFFu),
                  enc::SoundChunk::Rf64, 80, 0xFFFFFFFFFFFFFFD8u, false, true},
        // The sound starts after the chunk's offset and block size, and the
        // offset's bytes.
        ChunkCase{"aiff_sound_after_its_offset",
                  aiff(aiffChunk("COMM", std::string(18, '\1')) + aiffChunk("SSND", be32(4) + be32(0) + "pad!" + kSound)),
                  enc::SoundChunk::Aiff, 12 + 26 + 8 + 8 + 4, 112},
        ChunkCase{"aiff_cut_short", aiff(aiffChunk("SSND", be32(0) + be32(0) + kSound, 5000)), enc::SoundChunk::Aiff,
                  28, 5000, false, true},
        // An AIFF sound chunk of size 0 is open whatever the FORM size says.
        ChunkCase{"aiff_streamed_zero", aiff(aiffChunk("SSND", be32(0) + be32(0) + kSound, 0)), enc::SoundChunk::Aiff, 28,
                  0, true},
        ChunkCase{"wave64_whole", w64(w64Chunk("fmt ", std::string(16, '\1')) + w64Chunk("data", kSound)),
                  enc::SoundChunk::Wave64, 40 + 40 + 24, 100},
        ChunkCase{"wave64_cut_short", w64(w64Chunk("data", kSound, 24 + 5000)), enc::SoundChunk::Wave64, 64, 5000, false,
                  true},
        ChunkCase{"not_a_chunk_container", "OggS" + std::string(60, '\0'), enc::SoundChunk::None}),
    CaseName());

struct Id3ChunkCase {
    std::string name;
    std::string bytes;
    std::string tag; // empty: none found
};

using Id3Chunks = CaseTest<Id3ChunkCase>;

TEST_P(Id3Chunks, AreReadWhole)
{
    const BytesFile file(GetParam().bytes);
    const std::vector<unsigned char> tag = enc::readId3Chunk(file.fd(), file.size());
    EXPECT_EQ(std::string(tag.begin(), tag.end()), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Id3Chunks,
    testing::Values(Id3ChunkCase{"wav_after_the_sound", wav(kFmt + riffChunk("data", kSound) + riffChunk("id3 ", kTag)), kTag},
                    Id3ChunkCase{"aiff_before_the_sound",
                                 aiff(aiffChunk("ID3 ", kTag) + aiffChunk("SSND", be32(0) + be32(0) + kSound)), kTag},
                    // A chunk that says it runs past the end of the file is left aside.
                    Id3ChunkCase{"wav_tag_cut_short", wav(kFmt + riffChunk("id3 ", kTag, 500)), ""},
                    Id3ChunkCase{"wav_without_tag", wav(kFmt + riffChunk("data", kSound)), ""},
                    // A ds64 size that would bring the walk back to where it was.
                    Id3ChunkCase{"rf64_ds64_size_wrapping_around",
                                 "RF64" + le32(0xFFFFFFFFu) + "WAVE" +
                                     riffChunk("ds64", le64(0) + le64(0xFFFFFFFFFFFFFFF8u) + le64(0) + le32(0)) + kFmt +
                                     riffChunk("data", kSound, 0xFFFFFFFFu) + riffChunk("id3 ", kTag),
                                 ""}),
    CaseName());

// Files followed by zeros, as a recorder leaves a file it allocated ahead
// or a recovered one: 64 MiB of them, which the walks must not read their
// way through (they would take a minute, a few bytes a read). Zeros that
// the sound chunk's size covers are sound.
struct ZerosCase {
    std::string name;
    std::string bytes; // before the zeros
    enc::SoundChunk::Kind kind;
    std::uint64_t start;
    std::uint64_t declared;
    std::string tag;
    bool zerosAfterTheChunks = true; // not when the sound chunk covers them
};

using TrailingZeros = CaseTest<ZerosCase>;

constexpr std::uint64_t kZeros = 64 << 20;

TEST_P(TrailingZeros, EndTheChunkWalksAtOnce)
{
    const ZerosCase& c = GetParam();
    const BytesFile file(c.bytes, kZeros);
    const long before = readsSoFar();
    const enc::SoundChunk chunk = enc::findSoundChunk(file.fd(), file.size());
    const std::vector<unsigned char> tag = enc::readId3Chunk(file.fd(), file.size());
    const long reads = readsSoFar() - before;

    EXPECT_LE(reads, 16);
    EXPECT_EQ(chunk.kind, c.kind);
    EXPECT_EQ(chunk.start, c.start);
    EXPECT_EQ(chunk.declared, c.declared);
    EXPECT_FALSE(chunk.lengthOpen(file.size()));
    EXPECT_FALSE(chunk.cutShort(file.size()));
    EXPECT_EQ(std::string(tag.begin(), tag.end()), c.tag);
    EXPECT_EQ(chunk.chunksEnd, c.zerosAfterTheChunks ? c.bytes.size() : file.size());
    EXPECT_EQ(chunk.unannounced, 0u);
}

const std::string kRf64Head = "RF64" + le32(0xFFFFFFFFu) + "WAVE" + riffChunk("ds64", le64(0) + le64(100) + le64(25) + le32(0));

INSTANTIATE_TEST_SUITE_P(
    Encoders, TrailingZeros,
    testing::Values(ZerosCase{"wav", wav(kFmt + riffChunk("data", kSound)), enc::SoundChunk::Wave, 44, 100, ""},
                    ZerosCase{"wav_with_a_tag", wav(kFmt + riffChunk("data", kSound) + riffChunk("id3 ", kTag)),
                              enc::SoundChunk::Wave, 44, 100, kTag},
                    ZerosCase{"wav_odd_sound", wav(kFmt + riffChunk("data", kSound + "x")), enc::SoundChunk::Wave, 44,
                              101, ""},
                    ZerosCase{"aiff", aiff(aiffChunk("COMM", std::string(18, '\1')) + aiffChunk("SSND", be32(0) + be32(0) + kSound)),
                              enc::SoundChunk::Aiff, 12 + 26 + 16, 108, ""},
                    ZerosCase{"rf64", kRf64Head + kFmt + riffChunk("data", kSound, 0xFFFFFFFFu), enc::SoundChunk::Rf64, 80,
                              100, ""},
                    ZerosCase{"wave64", w64(w64Chunk("fmt ", std::string(16, '\1')) + w64Chunk("data", kSound)),
                              enc::SoundChunk::Wave64, 104, 100, ""},
                    // The RIFF and data sizes cover the zeros: they are sound.
                    ZerosCase{"wav_sound_ending_in_zeros",
                              "RIFF" + le32(4 + kFmt.size() + 8 + kSound.size() + kZeros) + "WAVE" + kFmt + "data" +
                                  le32(kSound.size() + kZeros) + kSound,
                              enc::SoundChunk::Wave, 44, kSound.size() + kZeros, "", false}),
    CaseName());

// What follows the last chunk: zeros and an ID3v1 tag at the end are
// nothing, every other byte counts (from the chunks' end on), and so does a
// chunk cut short at the end of the file, but for a last chunk without its
// padding byte.
struct TailCase {
    std::string name;
    std::string bytes;
    std::uint64_t chunksEnd;
    std::uint64_t unannounced;
};

using ChunkTails = CaseTest<TailCase>;

TEST_P(ChunkTails, CountWhatIsNeitherZerosNorATag)
{
    const TailCase& c = GetParam();
    const BytesFile file(c.bytes);
    const enc::SoundChunk chunk = enc::findSoundChunk(file.fd(), file.size());
    EXPECT_EQ(chunk.chunksEnd, c.chunksEnd);
    EXPECT_EQ(chunk.unannounced, c.unannounced);
}

const std::string kWav = wav(kFmt + riffChunk("data", kSound));
const std::string kWave64 = w64(w64Chunk("fmt ", std::string(16, '\1')) + w64Chunk("data", kSound));

INSTANTIATE_TEST_SUITE_P(
    Encoders, ChunkTails,
    testing::Values(TailCase{"nothing", kWav, kWav.size(), 0},
                    TailCase{"zeros", kWav + std::string(1000, '\0'), kWav.size(), 0},
                    TailCase{"zeros_then_bytes", kWav + std::string(1000, '\0') + "bytes", kWav.size(), 1005},
                    TailCase{"an_id3v1_tag", kWav + kId3v1, kWav.size(), 0},
                    TailCase{"bytes_then_an_id3v1_tag", kWav + "abcd" + kId3v1, kWav.size(), 4},
                    TailCase{"fewer_bytes_than_a_chunk_header", kWav + "xyz", kWav.size(), 3},
                    TailCase{"a_chunk_cut_short", kWav + riffChunk("id3 ", kTag, 500), kWav.size(), 18},
                    TailCase{"a_last_chunk_without_its_padding", withoutLastByte(kWav + riffChunk("LIST", "abc")),
                             kWav.size() + 11, 0},
                    TailCase{"sound_after_a_list_chunk", kWav + riffChunk("LIST", "abcd") + kSound, kWav.size() + 12, 100},
                    TailCase{"wave64_then_bytes", kWave64 + std::string(50, '\x55'), kWave64.size(), 50},
                    TailCase{"aiff_then_bytes",
                             aiff(aiffChunk("COMM", std::string(18, '\1')) + aiffChunk("SSND", be32(0) + be32(0) + kSound)) +
                                 std::string(9, '\x55'),
                             12 + 26 + 116, 9}),
    CaseName());

// Chunks that follow one another only once damage is passed: an odd-sized
// chunk without its padding byte, a chunk whose id is no text before the
// sound chunk. The sound chunk is found, and the file rebuilt for
// libsndfile is the file without the damage; damage after the sound, or that
// leads to no chunk, is not passed.
struct DamageCase {
    std::string name;
    std::string bytes;
    enc::SoundChunk::Kind kind;
    std::string repaired; // empty: nothing passed
    std::uint64_t chunksEnd;
};

using DamagedChunks = CaseTest<DamageCase>;

TEST_P(DamagedChunks, ArePassedWhereTheSoundChunkFollows)
{
    const DamageCase& c = GetParam();
    const BytesFile file(c.bytes);
    const enc::SoundChunk chunk = enc::findSoundChunk(file.fd(), file.size());
    EXPECT_EQ(chunk.kind, c.kind);
    EXPECT_EQ(chunk.chunksEnd, c.chunksEnd);
    std::string rebuilt;
    for (const enc::Piece& piece : chunk.repaired)
        rebuilt += piece.bytes.empty() ? c.bytes.substr(piece.from, piece.length) : std::string(piece.bytes.begin(), piece.bytes.end());
    EXPECT_EQ(rebuilt, c.repaired);
}

const std::string kOddWithoutPadding = "LIST" + le32(3) + "abc";
const std::string kBinaryChunk = riffChunk("\x01\x02\x03\x04", "0123456789");
const std::string kComm = aiffChunk("COMM", std::string(18, '\1'));
const std::string kSsnd = aiffChunk("SSND", be32(0) + be32(0) + kSound);

INSTANTIATE_TEST_SUITE_P(
    Encoders, DamagedChunks,
    testing::Values(
        DamageCase{"wav_odd_chunk_without_padding", wav(kFmt + kOddWithoutPadding + riffChunk("data", kSound)),
                   enc::SoundChunk::Wave, wav(kFmt + riffChunk("LIST", "abc") + riffChunk("data", kSound)), 36 + 11 + 108},
        DamageCase{"wav_binary_id_before_the_sound", wav(kFmt + kBinaryChunk + riffChunk("data", kSound)),
                   enc::SoundChunk::Wave, wav(kFmt + riffChunk("data", kSound)), 36 + 18 + 108},
        DamageCase{"wav_odd_sound_without_padding_then_a_tag",
                   wav(kFmt + "data" + le32(99) + kSound.substr(1) + riffChunk("id3 ", kTag)), enc::SoundChunk::Wave,
                   wav(kFmt + riffChunk("data", kSound.substr(1)) + riffChunk("id3 ", kTag)), 36 + 107 + 18},
        DamageCase{"aiff_odd_chunk_without_padding", aiff(kComm + "ANNO" + be32(3) + "abc" + kSsnd), enc::SoundChunk::Aiff,
                   aiff(kComm + aiffChunk("ANNO", "abc") + kSsnd), 12 + 26 + 11 + 116},
        // After the sound, bytes that are no text are no chunk.
        DamageCase{"wav_binary_id_after_the_sound", wav(kFmt + riffChunk("data", kSound) + kBinaryChunk),
                   enc::SoundChunk::Wave, "", 36 + 108},
        DamageCase{"wav_binary_id_leading_nowhere", wav(kFmt + "\x01\x02\x03\x04" + le32(5000) + riffChunk("data", kSound)),
                   enc::SoundChunk::None, "", 36}),
    CaseName());

TEST(NistHeaders, GiveTheirSampleCount)
{
    const BytesFile counted(nist("channel_count -i 1\nsample_count -i 88200\nsample_rate -i 44100\n"));
    EXPECT_EQ(enc::nistSampleCount(counted.fd()), 88200);
    const BytesFile uncounted(nist("channel_count -i 1\n"));
    EXPECT_EQ(enc::nistSampleCount(uncounted.fd()), -1);
    const BytesFile other(wav(kFmt + riffChunk("data", std::string(2000, '\0'))));
    EXPECT_EQ(enc::nistSampleCount(other.fd()), -1);
}

struct OggCase {
    std::string name;
    std::string bytes;
    bool ends;
    bool chained;
};

using OggStreams = CaseTest<OggCase>;

TEST_P(OggStreams, EndWholeAndAloneOrNot)
{
    const OggCase& c = GetParam();
    const BytesFile file(c.bytes);
    EXPECT_EQ(enc::oggStreamEnds(file.fd(), file.size()), c.ends);
    EXPECT_EQ(enc::oggChained(file.fd(), file.size()), c.chained);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, OggStreams,
    testing::Values(OggCase{"whole", oggStream(1), true, false},
                    OggCase{"cut_at_a_page_end", oggPage(kBegins, 1, {30}) + oggPage(0, 1, {255, 40}), false, false},
                    // The header of the last page, which says the stream ends, is still there.
                    OggCase{"cut_in_its_last_page", withoutLastByte(oggStream(1)), false, false},
                    OggCase{"chained", oggStream(1) + oggStream(2), true, true},
                    // Streams that all begin before any other page play together.
                    OggCase{"grouped_streams",
                            oggPage(kBegins, 1, {30}) + oggPage(kBegins, 2, {30}) + oggPage(0, 1, {40}) +
                                oggPage(kEnds, 2, {40}) + oggPage(kEnds, 1, {40}),
                            true, false},
                    OggCase{"last_page_the_largest", oggPage(kBegins, 1, {30}) + oggPage(kEnds, 1, largestPage()), true,
                            false},
                    OggCase{"not_ogg", wav(kFmt + riffChunk("data", kSound)), false, false}),
    CaseName());

struct FlacCase {
    std::string name;
    std::string bytes;
    bool joined;
};

using FlacStreams = CaseTest<FlacCase>;

TEST_P(FlacStreams, AreFoundJoinedOrNot)
{
    const BytesFile file(GetParam().bytes);
    EXPECT_EQ(enc::flacJoined(file.fd(), file.size()), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, FlacStreams,
    testing::Values(FlacCase{"one_stream", flacStart() + flacFrames(5000), false},
                    FlacCase{"two_streams", flacStart() + flacFrames(5000) + flacStart() + flacFrames(5000), true},
                    // The probe reads 1 MiB at a time from byte 1: this marker
                    // straddles the end of the first read.
                    FlacCase{"second_marker_across_two_reads",
                             flacStart() + flacFrames((1u << 20) - 3 - 42) + flacStart() + flacFrames(100), true},
                    FlacCase{"own_marker_after_an_id3_tag", kTag + flacStart() + flacFrames(5000), false},
                    FlacCase{"marker_without_streaminfo", flacStart() + flacFrames(100) + "fLaC" + flacFrames(100), false}),
    CaseName());

struct AnnouncedCase {
    std::string name;
    std::string bytes;
    std::optional<std::uint32_t> frames;
};

using Mp3Announced = CaseTest<AnnouncedCase>;

TEST_P(Mp3Announced, IsReadFromTheFirstFrame)
{
    const BytesFile file(GetParam().bytes);
    EXPECT_EQ(enc::mp3AnnouncedFrames(file.fd()), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3Announced,
    testing::Values(AnnouncedCase{"info", infoFrame(1234) + mp3Frames(3), 1234},
                    AnnouncedCase{"xing", infoFrame(77, 36, false, "Xing") + mp3Frames(3), 77},
                    AnnouncedCase{"vbri", mp3Frame(false, "VBRI" + std::string(10, '\0') + be32(4321), 36) + mp3Frames(3),
                                  4321},
                    AnnouncedCase{"info_without_its_frames_flag", mp3Frame(false, "Info" + be32(0) + be32(1234), 36),
                                  std::nullopt},
                    // libmp3lame writes it over the CRC's place, others after the CRC.
                    AnnouncedCase{"crc_info_where_libmp3lame_writes_it", infoFrame(55, 36, true) + mp3Frames(3), 55},
                    AnnouncedCase{"crc_info_after_the_crc", infoFrame(56, 38, true) + mp3Frames(3), 56},
                    AnnouncedCase{"no_crc_nothing_two_bytes_later", infoFrame(57, 38, false) + mp3Frames(3), std::nullopt},
                    AnnouncedCase{"after_an_id3_tag", kTag + infoFrame(99) + mp3Frames(3), 99},
                    AnnouncedCase{"plain_frames", mp3Frames(4), std::nullopt},
                    AnnouncedCase{"not_mp3", wav(kFmt + riffChunk("data", kSound)), std::nullopt}),
    CaseName());

// The tags writers put before an MP3's frames: the frames are counted from
// behind all of them, so that a file cut short behind them is found, and
// libsndfile is shown the frames alone where it would not find them itself
// (anything but one plain ID3v2 tag).
struct LayoutCase {
    std::string name;
    std::string tags;
    bool shownFromItsFrames;
};

using Mp3TagLayouts = CaseTest<LayoutCase>;

TEST_P(Mp3TagLayouts, AreWalkedPastBeforeTheFramesAreCounted)
{
    const LayoutCase& c = GetParam();
    const BytesFile whole(c.tags + infoFrame(5) + mp3Frames(5));
    EXPECT_EQ(enc::mp3AnnouncedFrames(whole.fd()), 5u);
    EXPECT_FALSE(enc::mp3FramesBreakOff(whole.fd()).has_value());
    EXPECT_EQ(enc::mp3FramesBehindTags(whole.fd()),
              c.shownFromItsFrames ? std::optional<std::uint64_t>(c.tags.size()) : std::nullopt);

    const BytesFile cut(c.tags + infoFrame(5) + mp3Frames(3));
    const auto broken = enc::mp3FramesBreakOff(cut.fd());
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->whole, 4);
}

// An ID3v2.4 tag with its footer ("3DI"), its size that of the frames alone.
const std::string kTagWithFooter = std::string("ID3\x04\0\x10\0\0\0\x05", 10) + "abcde" + std::string("3DI\x04\0\x10\0\0\0\x05", 10);
// An APEv2 tag with its header: the size counts the items and the footer.
std::string apeTag()
{
    const std::string items = le32(5) + le32(0) + "Title" + '\0' + "titre";
    const std::string size = le32(items.size() + 32);
    return "APETAGEX" + le32(2000) + size + le32(1) + le32(0xA0000000u) + std::string(8, '\0') + items + "APETAGEX" +
           le32(2000) + size + le32(1) + le32(0x80000000u) + std::string(8, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3TagLayouts,
    testing::Values(LayoutCase{"no_tag", "", false}, LayoutCase{"one_id3v2_tag", kTag, false},
                    LayoutCase{"id3v2_tag_written_twice", kTag + kTag, true},
                    LayoutCase{"id3v24_tag_with_its_footer", kTagWithFooter, true},
                    LayoutCase{"zeros_after_the_tag", kTag + std::string(1000, '\0'), true},
                    LayoutCase{"ape_tag", apeTag(), true},
                    LayoutCase{"ape_tag_then_zeros_then_id3v2", apeTag() + std::string(7, '\0') + kTag, true}),
    CaseName());

struct BreakCase {
    std::string name;
    std::string bytes;
    std::optional<long> whole; // nothing: no break
};

using Mp3Breaks = CaseTest<BreakCase>;

TEST_P(Mp3Breaks, AreFoundBeforeTheAnnouncedFrames)
{
    const BytesFile file(GetParam().bytes);
    const auto broken = enc::mp3FramesBreakOff(file.fd());
    ASSERT_EQ(broken.has_value(), GetParam().whole.has_value());
    if (broken) {
        EXPECT_EQ(broken->whole, *GetParam().whole);
        EXPECT_EQ(broken->announced, 5u);
    }
}

std::string smashedAt(std::string bytes, std::size_t at)
{
    bytes.replace(at, 4, "\x12\x34\x56\x78");
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3Breaks,
    testing::Values(BreakCase{"whole", infoFrame(5) + mp3Frames(5), std::nullopt},
                    // Writers that count the information frame among those it announces.
                    BreakCase{"whole_counting_the_information_frame", infoFrame(5) + mp3Frames(4), std::nullopt},
                    BreakCase{"whole_after_an_id3_tag_before_an_id3v1_tag", kTag + infoFrame(5) + mp3Frames(5) + kId3v1,
                              std::nullopt},
                    BreakCase{"header_smashed", smashedAt(infoFrame(5) + mp3Frames(5), 3 * kFrameBytes), 3},
                    BreakCase{"zeroed", infoFrame(5) + mp3Frames(2) + std::string(kFrameBytes, '\0') + mp3Frames(2), 3},
                    BreakCase{"bytes_inserted", infoFrame(5) + mp3Frames(2) + "junk" + mp3Frames(3), 3},
                    BreakCase{"bytes_cut_out", infoFrame(5) + mp3Frames(2) + mp3Frames(3).substr(100), 3},
                    BreakCase{"cut_short", withoutLastByte(infoFrame(5) + mp3Frames(4)), 4},
                    BreakCase{"nothing_announced", mp3Frames(2) + "junk" + mp3Frames(3), std::nullopt}),
    CaseName());

struct BeyondCase {
    std::string name;
    std::string bytes;
    bool beyond;
};

using Mp3Beyond = CaseTest<BeyondCase>;

TEST_P(Mp3Beyond, FindsMp3sJoinedEndToEnd)
{
    const BytesFile file(GetParam().bytes);
    EXPECT_EQ(enc::mp3SoundBeyondAnnounced(file.fd(), file.size()), GetParam().beyond);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Mp3Beyond,
    testing::Values(BeyondCase{"as_announced", infoFrame(5) + mp3Frames(5), false},
                    // One frame of leeway beyond the announced ones.
                    BeyondCase{"one_frame_more", infoFrame(5) + mp3Frames(6), false},
                    BeyondCase{"frames_beyond", infoFrame(5) + mp3Frames(7), true},
                    BeyondCase{"joined_right_after", infoFrame(5) + mp3Frames(5) + infoFrame(5) + mp3Frames(5), true},
                    BeyondCase{"joined_after_a_tag", infoFrame(5) + mp3Frames(5) + kTag + infoFrame(5) + mp3Frames(5), true},
                    BeyondCase{"an_id3v1_tag_at_the_end", infoFrame(5) + mp3Frames(5) + kId3v1, false},
                    BeyondCase{"a_lone_tag_at_the_end", infoFrame(5) + mp3Frames(5) + kTag, false},
                    // Without an announced length there is nothing to go beyond.
                    BeyondCase{"nothing_announced", mp3Frames(20), false}),
    CaseName());

} // namespace enctest
