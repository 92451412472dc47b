/*
 * Writes what precedes the sound of an MP3, and rewrites a library-made information frame so that
 * it describes a joined stream. The writing takes two steps around the encoding:
 * writeStreamStart() appends the tag and the frame's place and hands back the offset `audioStart`,
 * which writeInfoFrame() later needs to fill that place. For joined streams, SeekTable gathers the
 * bitrates frame by frame, and joinedInfoFrame() reads it out of a JoinedStream when it patches
 * its copy of the first block's frame.
 */
#include "mp3headwriter.h"

#include "lameencoder.h"
#include "mp3frames.h"
#include "output/safeoutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace enc {
namespace {

// Where the fields are, counting from the "Info" (or "Xing") id.
constexpr std::size_t kFramesAt = 8;
constexpr std::size_t kBytesAt = 12;
constexpr std::size_t kSeekTableAt = 16;
// Has to equal the 100 in the header's declaration of SeekTable::entries(), or the definition
// below no longer matches it.
constexpr std::size_t kSeekTableSize = 100;
constexpr std::size_t kLameAt = 120; // the LAME part: "LAME3.100", …
constexpr std::size_t kBitrateAt = kLameAt + 20; // of CBR, 255 at the most
constexpr std::size_t kDelayAt = kLameAt + 21;
constexpr std::size_t kMusicLengthAt = kLameAt + 28;
constexpr std::size_t kMusicCrcAt = kLameAt + 32;
constexpr std::size_t kTagCrcAt = kLameAt + 34; // the CRC of every byte of the frame before it
constexpr std::size_t kLameEnd = kLameAt + 36;

// Fills from the last byte back, so bits that do not fit in `bytes` are dropped from the top. A
// delay of 576 and a padding of 1000, packed as 0x2403E8, come out as 24 03 E8.
void putBigEndian(unsigned char* p, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value & 0xFF);
}

} // namespace

void SeekTable::add(int kbps)
{
    sum_ += kbps;
    if (++seen_ < every_)
        return;
    if (used_ < kSlots) {
        slots_[static_cast<std::size_t>(used_++)] = sum_;
        seen_ = 0;
    }
    // Slot i holds the sum after (i + 1) * every_ frames, so the odd slots are the ones to keep:
    // they fall on multiples of the doubled step. At the first halving slots 1 and 3 (2 and 4
    // frames) become slots 0 and 1, and 200 slots stay in use.
    if (used_ == kSlots) {
        for (int i = 1; i < kSlots; i += 2)
            slots_[static_cast<std::size_t>(i / 2)] = slots_[static_cast<std::size_t>(i)];
        every_ *= 2;
        used_ /= 2;
    }
}

std::array<unsigned char, kSeekTableSize> SeekTable::entries() const
{
    std::array<unsigned char, kSeekTableSize> table{};
    // Without a slot the index used_ - 1 below would be -1, so a stream with no frames gets a
    // table of zeros.
    if (used_ <= 0)
        return table;
    // In single precision, as the library computes it.
    for (int i = 1; i < static_cast<int>(kSeekTableSize); ++i) {
        const float part = static_cast<float>(i) / static_cast<float>(kSeekTableSize);
        // After 400 frames of equal bitrate 200 slots are in use, two frames apart. Entry 50 reads
        // slot 100, the sum after 202 frames: 256 * 202 / 400 gives 129.
        const int slot = std::min(static_cast<int>(std::floor(part * static_cast<float>(used_))), used_ - 1);
        const float reached = static_cast<float>(slots_[static_cast<std::size_t>(slot)]);
        const float whole = static_cast<float>(sum_);
        // A slot can hold the whole sum, which makes 256; without the limit that would wrap to 0
        // in a byte.
        table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(std::min(255, static_cast<int>(256.0 * reached / whole)));
    }
    return table;
}

Status writeStreamStart(const LameEncoder& lame, SafeOutput& out, std::uint64_t& audioStart)
{
    const std::vector<unsigned char>& tag = lame.id3v2Tag();
    const std::vector<unsigned char>& place = lame.infoFramePlace();
    // Taken from the tag's size and not asked of `out`, which is why `out` has to be empty here.
    audioStart = tag.size();
    if (Status written = out.append(tag.data(), tag.size()); !written)
        return written;
    return out.append(place.data(), place.size());
}

Status writeInfoFrame(const LameEncoder& lame, SafeOutput& out, std::uint64_t audioStart)
{
    return writeInfoFrame(lame.infoFrame(), out, audioStart);
}

Status writeInfoFrame(const std::vector<unsigned char>& info, SafeOutput& out, std::uint64_t audioStart)
{
    // The frame must not be longer than the place kept for it, as the rest would land on the
    // sound.
    return out.overwriteAt(static_cast<off_t>(audioStart), info.data(), info.size());
}

Mp3Facts mp3Facts(const LameEncoder& lame, std::uint64_t audioStart)
{
    Mp3Facts facts;
    facts.audioStart = audioStart;
    facts.infoFrame = !lame.infoFrame().empty();
    // Counts the information frame too, unlike JoinedStream::frames.
    facts.frames = lame.frameCount() + (facts.infoFrame ? 1 : 0);
    facts.frameSamples = lame.frameSamples();
    facts.encoderDelay = lame.encoderDelay();
    facts.encoderPadding = lame.encoderPadding();
    return facts;
}

std::vector<unsigned char> joinedInfoFrame(const std::vector<unsigned char>& first, const JoinedStream& stream)
{
    if (first.size() < 4)
        return {};
    const auto header = readFrameHeader(first.data());
    if (!header)
        return {};
    // The id follows the side information, or takes the place of the frame's
    // CRC when it has one (the library writes it there).
    const std::size_t id = 4 + static_cast<std::size_t>(sideInfoBytes(*header));
    // The size is tested first because the comparisons and the writes below reach up to kLameEnd
    // past the id. In MPEG-1 stereo the id is at 36, so the frame needs 192 bytes.
    if (first.size() < id + kLameEnd ||
        (std::memcmp(&first[id], "Info", 4) != 0 && std::memcmp(&first[id], "Xing", 4) != 0) ||
        std::memcmp(&first[id + kLameAt], "LAME", 4) != 0)
        return {};

    std::vector<unsigned char> frame = first;
    unsigned char* info = frame.data() + id;
    putBigEndian(info + kFramesAt, static_cast<std::uint64_t>(stream.frames), 4);
    putBigEndian(info + kBytesAt, stream.bytes, 4);
    const auto table = stream.seek.entries();
    std::copy(table.begin(), table.end(), info + kSeekTableAt);
    // 320 kbit/s is stored as 255; a bare cast would make it 64.
    if (stream.kbps > 0)
        info[kBitrateAt] = static_cast<unsigned char>(std::min(stream.kbps, 255));
    // Delay and padding: twelve bits each.
    putBigEndian(info + kDelayAt, (static_cast<std::uint64_t>(stream.delay & 0xFFF) << 12) | (stream.padding & 0xFFF), 3);
    putBigEndian(info + kMusicLengthAt, stream.bytes, 4);
    putBigEndian(info + kMusicCrcAt, stream.musicCrc, 2);
    // Comes last, since it covers the fields written above, the music's CRC among them.
    putBigEndian(info + kTagCrcAt, crc16(0, frame.data(), id + kTagCrcAt), 2);
    return frame;
}

} // namespace enc
