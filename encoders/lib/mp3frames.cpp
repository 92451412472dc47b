#include "mp3frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

std::optional<FrameHeader> readFrameHeader(const unsigned char* p)
{
    static constexpr int kKbpsV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kKbpsV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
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
    h.kbps = h.version == 1 ? kKbpsV1[bitrateIndex] : kKbpsV2[bitrateIndex];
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

    // Reads a block at a time; a frame header never spans more than four bytes.
    std::vector<unsigned char> block(1 << 16);
    std::uint64_t blockStart = 0, blockEnd = 0;
    while (walk.bytes + 4 <= size) {
        if (walk.bytes < blockStart || walk.bytes + 4 > blockEnd) {
            const ssize_t n = ::pread(fd, block.data(), block.size(), static_cast<off_t>(start + walk.bytes));
            if (n < 4)
                return walk;
            blockStart = walk.bytes;
            blockEnd = walk.bytes + static_cast<std::uint64_t>(n);
        }
        const auto header = readFrameHeader(block.data() + (walk.bytes - blockStart));
        if (!header || walk.bytes + header->bytes > size)
            return walk;
        walk.bytes += header->bytes;
        ++walk.frames;
    }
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
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (h[i] & 0x7Fu);
    return size + sizeof h + ((h[5] & 0x10) ? sizeof h : 0);
}

} // namespace enc
