#include "mp3frames.h"

#include "bitrates.h"
#include "input/blockreader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

namespace enc {
namespace {

constexpr std::array<std::uint16_t, 256> crcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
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

std::optional<FrameHeader> readFrameHeader(const unsigned char* p)
{
    static constexpr int kRates[3] = {44100, 48000, 32000};

    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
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
    return header.version == 1 ? (side[0] << 1) | (side[1] >> 7) : side[0];
}

std::vector<std::size_t> frameStarts(const std::vector<unsigned char>& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const auto header = readFrameHeader(bytes.data() + at);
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
    for (std::size_t f = frame; f-- > 0 && static_cast<int>(at.size()) < count;) {
        const auto header = readFrameHeader(bytes.data() + starts[f]);
        const std::size_t from = starts[f] + mainDataOffset(*header);
        for (std::size_t i = starts[f] + header->bytes; i-- > from && static_cast<int>(at.size()) < count;)
            at.push_back(i);
    }
    return {at.rbegin(), at.rend()};
}

// Bits of main data of a frame: the part2_3_length of each granule and
// channel in its side information.
long mainDataBits(const unsigned char* frame, const FrameHeader& header)
{
    const unsigned char* side = frame + 4 + (header.crc ? 2 : 0);
    const bool mpeg1 = header.version == 1;
    const int channels = header.mono ? 1 : 2;
    // Past main_data_begin, the private bits and (MPEG-1) scfsi; then each
    // granule and channel: part2_3_length (12 bits) and the rest of its
    // fields (47 bits in MPEG-1, 51 in MPEG-2 and 2.5).
    std::size_t bit = mpeg1 ? 9 + (header.mono ? 5 : 3) + 4 * channels : 8 + (header.mono ? 1 : 2);
    long total = 0;
    for (int granule = 0; granule < (mpeg1 ? 2 : 1); ++granule) {
        for (int ch = 0; ch < channels; ++ch) {
            long length = 0;
            for (int k = 0; k < 12; ++k, ++bit)
                length = length << 1 | ((side[bit / 8] >> (7 - bit % 8)) & 1);
            total += length;
            bit += mpeg1 ? 47 : 51;
        }
    }
    return total;
}

// The main data of frame `frame` of `bytes`, its last byte cut to its bits;
// empty when the frames hold less than it says.
std::vector<unsigned char> mainDataOf(const std::vector<unsigned char>& bytes, const std::vector<std::size_t>& starts,
                                      std::size_t frame)
{
    const unsigned char* at = bytes.data() + starts[frame];
    const auto header = readFrameHeader(at);
    const int begin = mainDataBegin(at, *header);
    const long bits = mainDataBits(at, *header);
    const auto size = static_cast<std::size_t>((bits + 7) / 8);
    std::vector<unsigned char> data;
    for (const std::size_t i : mainDataAhead(bytes, starts, frame, begin))
        data.push_back(bytes[i]);
    if (data.size() != static_cast<std::size_t>(begin))
        return {};
    // Then the frame's own bytes (it ends there: the next frame's main
    // data starts at the latest at that frame's header).
    for (std::size_t f = frame; f < starts.size() && data.size() < size; ++f) {
        const auto h = readFrameHeader(bytes.data() + starts[f]);
        const std::size_t from = starts[f] + mainDataOffset(*h), to = starts[f] + h->bytes;
        for (std::size_t i = from; i < to && data.size() < size; ++i)
            data.push_back(bytes[i]);
    }
    if (data.size() < size)
        return {};
    data.resize(size);
    if (bits % 8 != 0)
        data.back() = static_cast<unsigned char>(data.back() & (0xFF << (8 - bits % 8)));
    return data;
}

} // namespace

bool sameFrame(const std::vector<unsigned char>& a, const std::vector<std::size_t>& as, std::size_t i,
               const std::vector<unsigned char>& b, const std::vector<std::size_t>& bs, std::size_t j)
{
    const unsigned char* fa = a.data() + as[i];
    const unsigned char* fb = b.data() + bs[j];
    const auto header = readFrameHeader(fa);
    if (!header || !std::equal(fa, fa + mainDataOffset(*header), fb))
        return false;
    const std::vector<unsigned char> da = mainDataOf(a, as, i);
    return !da.empty() && da == mainDataOf(b, bs, j);
}

long meetingFrame(const std::vector<unsigned char>& before, const std::vector<std::size_t>& b, std::size_t first,
                  const std::vector<unsigned char>& after, const std::vector<std::size_t>& a, long overlap)
{
    for (long i = 0, run = 0; i < overlap; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (first + k >= b.size() || k >= a.size())
            break;
        run = sameFrame(before, b, first + k, after, a, k) ? run + 1 : 0;
        if (run == kMeetFrames)
            return i + 1 - kMeetFrames;
    }
    return -1;
}

long joinBlocks(std::vector<unsigned char>& before, std::vector<unsigned char>& after, long overlap, bool* met)
{
    const std::vector<std::size_t> b = frameStarts(before), a = frameStarts(after);
    if (overlap <= 0 || b.size() < static_cast<std::size_t>(overlap) + 1 || a.size() < static_cast<std::size_t>(overlap))
        return -1;
    // Frame i of the overlap is frame first + i of `before`, frame i of `after`.
    const std::size_t first = b.size() - static_cast<std::size_t>(overlap);
    long chosen = meetingFrame(before, b, first, after, a, overlap);
    const bool meeting = chosen >= 0;
    if (met)
        *met = meeting;
    int borrowed = 0, wasted = 0;
    // Where they meet, the frame borrows what `before` leaves free, byte for
    // byte the same.
    if (meeting)
        borrowed = mainDataBegin(after.data() + a[static_cast<std::size_t>(chosen)],
                                 *readFrameHeader(after.data() + a[static_cast<std::size_t>(chosen)]));
    for (long i = 0; i < overlap && !meeting; ++i) {
        const unsigned char* mine = before.data() + b[first + static_cast<std::size_t>(i)];
        const unsigned char* theirs = after.data() + a[static_cast<std::size_t>(i)];
        const auto hb = readFrameHeader(mine), ha = readFrameHeader(theirs);
        const int free = mainDataBegin(mine, *hb), wants = mainDataBegin(theirs, *ha);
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
    if (from.size() != static_cast<std::size_t>(borrowed) || to.size() != from.size())
        return -1;
    for (std::size_t i = 0; i < from.size(); ++i)
        before[to[i]] = after[from[i]];
    before.resize(b[cut]);
    after.erase(after.begin(), after.begin() + static_cast<long>(a[static_cast<std::size_t>(chosen)]));
    return chosen;
}

int paddingPeriod(int frameSamples, int kbps, int rate)
{
    const std::int64_t numerator = std::int64_t(frameSamples) * kbps * 125;
    return rate > 0 ? static_cast<int>(rate / std::gcd(numerator, std::int64_t(rate))) : 1;
}

std::uint16_t crc16(std::uint16_t crc, const unsigned char* data, std::size_t size)
{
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
        const auto header = bytes ? readFrameHeader(bytes) : std::nullopt;
        if (!header || walk.bytes + header->bytes > size)
            return walk;
        walk.bytes += header->bytes;
        ++walk.frames;
    }
    walk.clean = walk.bytes == size;
    return walk;
}

namespace {

// The size of an ID3v2 tag whose header is `h` (ten bytes), or 0 when `h`
// is no such header: "ID3", a version and revision below 0xFF, a size of
// seven bits a byte. A footer (flag 0x10) repeats the header at the end.
std::uint64_t id3v2Size(const unsigned char* h)
{
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF)
        return 0;
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (h[i] & 0x80)
            return 0;
        size = size << 7 | h[i];
    }
    return size + 10 + ((h[5] & 0x10) ? 10 : 0);
}

// The size of an APEv2 tag whose header is `h` (32 bytes), or 0: "APETAGEX",
// then the size of the items and footer, and flags that say this is the
// header (bit 29).
std::uint64_t apeSize(const unsigned char* h)
{
    const auto le32 = [h](int at) {
        return std::uint32_t{h[at]} | std::uint32_t{h[at + 1]} << 8 | std::uint32_t{h[at + 2]} << 16 |
               std::uint32_t{h[at + 3]} << 24;
    };
    if (std::memcmp(h, "APETAGEX", 8) != 0 || (le32(20) & (1u << 29)) == 0)
        return 0;
    return std::uint64_t{le32(12)} + 32;
}

} // namespace

std::uint64_t id3v2TagSize(int fd, std::uint64_t at)
{
    unsigned char h[10];
    if (::pread(fd, h, sizeof h, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof h))
        return 0;
    return id3v2Size(h);
}

std::uint64_t leadingTagsEnd(int fd, std::uint64_t at)
{
    constexpr std::uint64_t kMostZeros = 1 << 20;
    BlockReader file(fd);
    for (bool tagged = false;; tagged = true) {
        if (const unsigned char* h = file.at(at, 10); h && id3v2Size(h) > 0) {
            at += id3v2Size(h);
        } else if (const unsigned char* ape = file.at(at, 32); ape && apeSize(ape) > 0) {
            at += apeSize(ape);
        } else {
            // Zeros after a tag (never before the first: a file that starts
            // with zeros is no MP3 of a writer's), a byte at a time through
            // the block held.
            std::uint64_t zeros = 0;
            for (const unsigned char* b; tagged && zeros < kMostZeros && (b = file.at(at + zeros, 1)) && *b == 0;)
                ++zeros;
            if (zeros == 0 || zeros == kMostZeros || !file.at(at + zeros, 1))
                return at;
            at += zeros;
        }
    }
}

} // namespace enc
