/*
 * Reads Layer III frame headers and builds on them to walk frames in memory or in a file, and to
 * join two blocks encoded apart. readFrameHeader() gives the length by which frameStarts() and
 * walkFrames() step from one frame to the next. joinBlocks() works on the starts found that way,
 * picks a frame to switch at by comparing bit reservoirs, and uses mainDataAhead() to find the
 * bytes to carry over. The helpers that take a frame or its starts check no bounds, so they rely
 * on whole frames found beforehand.
 */
#include "mp3frames.h"

#include "bitrates.h"
#include "blockreader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <numeric>
#include <vector>

namespace enc {
namespace {

constexpr std::array<std::uint16_t, 256> crcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
        // 0xA001 is the polynomial 0x8005 with its bits reversed, so bits leave at the low end.
        // Entry 1 ends up as 0xC0C1 after its eight steps.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[n] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = crcTable();

} // namespace

const std::array<int, 14>& layer3Bitrates(int version)
{
    // MPEG-1's are the bitrates the programs offer.
    static constexpr std::array<int, 14> kV2{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    return version == 1 ? contract::kBitratesKbps : kV2;
}

// Reads p[0] to p[3] unchecked, so the caller makes sure that four bytes are there.
std::optional<FrameHeader> readFrameHeader(const unsigned char* p)
{
    static constexpr int kRates[3] = {44100, 48000, 32000};

    // Eleven sync bits are tested, not twelve: the next one belongs to the version and is 0 in
    // MPEG-2.5.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Bitrate index 0 (free format) gives no length to step by, and 15 and rate index 3 have no
    // entry in the tables. Turning them down here keeps both lookups below in range.
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.kbps = layer3Bitrates(h.version)[static_cast<std::size_t>(bitrateIndex - 1)];
    h.rate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.crc = (p[1] & 1) == 0;
    h.mono = ((p[3] >> 6) & 3) == 3;
    h.samples = h.version == 1 ? 1152 : 576;
    const int padding = (p[2] >> 1) & 1;
    // The division rounds down and the padding bit adds the odd byte. FF F3 90 is MPEG-2 at 80
    // kbit/s and 22050 Hz: 72 * 80 * 1000 / 22050 gives 261 bytes, or 262 when padded.
    h.bytes = static_cast<std::size_t>(h.samples / 8 * h.kbps * 1000 / h.rate + padding);
    return h;
}

int sideInfoBytes(const FrameHeader& header)
{
    if (header.version == 1)
        return header.mono ? 17 : 32;
    return header.mono ? 9 : 17;
}

std::size_t mainDataOffset(const FrameHeader& header)
{
    return 4 + (header.crc ? 2 : 0) + static_cast<std::size_t>(sideInfoBytes(header));
}

int mainDataBegin(const unsigned char* frame, const FrameHeader& header)
{
    // Nine bits in MPEG-1, eight in MPEG-2 and 2.5, right after the CRC.
    const unsigned char* side = frame + 4 + (header.crc ? 2 : 0);
    // In MPEG-1 the ninth bit is the top one of the second byte: 01 80 gives 3. The most is 511,
    // against 255 in the other versions.
    return header.version == 1 ? (side[0] << 1) | (side[1] >> 7) : side[0];
}

std::vector<std::size_t> frameStarts(const std::vector<unsigned char>& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const auto header = readFrameHeader(bytes.data() + at);
        // A last frame that is cut short is left out, so a start in the result stands for a whole
        // frame.
        if (!header || at + header->bytes > bytes.size())
            break;
        starts.push_back(at);
        at += header->bytes;
    }
    return starts;
}

namespace {

// The positions of the `count` bytes of main data right ahead of frame
// `frame` of `bytes` (whose frames start at `starts`), in order; fewer when
// the frames ahead hold fewer.
std::vector<std::size_t> mainDataAhead(const std::vector<unsigned char>& bytes, const std::vector<std::size_t>& starts,
                                       std::size_t frame, int count)
{
    std::vector<std::size_t> at;
    // Goes backwards from the end of the frame just ahead and turns the list round at the end.
    // Headers and side information are stepped over, so the positions may jump between frames. For
    // a frame ahead that covers bytes 100 to 516, a count of 3 gives 514, 515 and 516.
    for (std::size_t f = frame; f-- > 0 && static_cast<int>(at.size()) < count;) {
        const auto header = readFrameHeader(bytes.data() + starts[f]);
        const std::size_t from = starts[f] + mainDataOffset(*header);
        for (std::size_t i = starts[f] + header->bytes; i-- > from && static_cast<int>(at.size()) < count;)
            at.push_back(i);
    }
    return {at.rbegin(), at.rend()};
}

} // namespace

long joinBlocks(std::vector<unsigned char>& before, std::vector<unsigned char>& after, long overlap)
{
    const std::vector<std::size_t> b = frameStarts(before), a = frameStarts(after);
    // The extra frame asked of `before` means that at least one frame stays ahead of the join.
    if (overlap <= 0 || b.size() < static_cast<std::size_t>(overlap) + 1 || a.size() < static_cast<std::size_t>(overlap))
        return -1;
    // Frame i of the overlap is frame first + i of `before`, frame i of `after`.
    const std::size_t first = b.size() - static_cast<std::size_t>(overlap);
    long chosen = -1;
    int borrowed = 0, wasted = 0;
    for (long i = 0; i < overlap; ++i) {
        const unsigned char* mine = before.data() + b[first + static_cast<std::size_t>(i)];
        const unsigned char* theirs = after.data() + a[static_cast<std::size_t>(i)];
        const auto hb = readFrameHeader(mine), ha = readFrameHeader(theirs);
        // What the frame of `before` borrows is what becomes free once that frame is dropped, as
        // its main data began that many bytes back.
        const int free = mainDataBegin(mine, *hb), wants = mainDataBegin(theirs, *ha);
        // With free and wanted bytes of 100/0, 80/50, 40/60 and 90/60, the waste is 100, then 30,
        // the third does not fit, and the fourth ties at 30 and wins as the later one.
        if (wants <= free && (chosen < 0 || free - wants <= wasted)) {
            chosen = i;
            borrowed = wants;
            wasted = free - wants;
        }
    }
    if (chosen < 0)
        return -1;
    const std::size_t cut = first + static_cast<std::size_t>(chosen);
    const std::vector<std::size_t> from = mainDataAhead(after, a, static_cast<std::size_t>(chosen), borrowed);
    const std::vector<std::size_t> to = mainDataAhead(before, b, cut, borrowed);
    // Either list falls short when a frame points back past the first frame held. This has to be
    // tested before the copy, so that -1 leaves both blocks untouched.
    if (from.size() != static_cast<std::size_t>(borrowed) || to.size() != from.size())
        return -1;
    // The bytes land at the same distance in main data ahead of the join, so the frame's
    // main_data_begin stays right unchanged. The copy goes before the erase, which removes the
    // frames that `from` points into.
    for (std::size_t i = 0; i < from.size(); ++i)
        before[to[i]] = after[from[i]];
    before.resize(b[cut]);
    after.erase(after.begin(), after.begin() + static_cast<long>(a[static_cast<std::size_t>(chosen)]));
    return chosen;
}

int paddingPeriod(int frameSamples, int kbps, int rate)
{
    // The factor 125 is 1000 / 8. For 1152 samples at 128 kbit/s and 44100 Hz the numerator is
    // 18432000, the divisor 900 and the period 49.
    const std::int64_t numerator = std::int64_t(frameSamples) * kbps * 125;
    return rate > 0 ? static_cast<int>(rate / std::gcd(numerator, std::int64_t(rate))) : 1;
}

std::uint16_t crc16(std::uint16_t crc, const unsigned char* data, std::size_t size)
{
    // The low byte of the running value picks the entry, which does eight bit steps at once. With
    // a size of 0 the value comes back as it was, so data may be fed in pieces.
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

FrameWalk walkFrames(int fd, std::uint64_t start)
{
    FrameWalk walk;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < start)
        return walk;
    // Positions below count from `start`.
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size) - start;

    BlockReader file(fd);
    while (walk.bytes + 4 <= size) {
        const unsigned char* bytes = file.at(start + walk.bytes, 4);
        // A null from the reader ends the walk as bytes that are no header do: the counts so far
        // stand and `clean` stays false.
        const auto header = bytes ? readFrameHeader(bytes) : std::nullopt;
        if (!header || walk.bytes + header->bytes > size)
            return walk;
        walk.bytes += header->bytes;
        ++walk.frames;
    }
    // One to three bytes left at the end make this false. When `start` is the end of the file it
    // is true with no frames.
    walk.clean = walk.bytes == size;
    return walk;
}

std::uint64_t id3v2TagSize(int fd, std::uint64_t at)
{
    unsigned char h[10];
    if (::pread(fd, h, sizeof h, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof h) || h[0] != 'I' || h[1] != 'D' ||
        h[2] != '3')
        return 0;
    // The size after the header, seven bits a byte; a footer (flag 0x10)
    // repeats the header at the end.
    std::uint64_t size = 0;
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the whole tag takes 267 bytes, or 277 with
    // a footer.
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (h[i] & 0x7Fu);
    return size + sizeof h + ((h[5] & 0x10) ? sizeof h : 0);
}

} // namespace enc
