/*
 * Finds the sound chunk of a RIFF/WAVE or FORM/AIFF file by hopping from one chunk header to the
 * next, and compares the end that header announces with the file's real size. A file that cannot
 * be opened or read, or that has no sound chunk, gives false.
 */
#include "completeness.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace enc {
namespace {

std::uint32_t readSize(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

} // namespace

bool soundDataCutShort(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
    unsigned char head[12];
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;

    const char* dataId;
    bool bigEndian;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        dataId = "data";
        bigEndian = false;
    } else if (std::memcmp(head, "FORM", 4) == 0 &&
               (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
        dataId = "SSND";
        bigEndian = true;
    } else {
        return false;
    }

    // Chunks start after the 12-byte form header. The offset has 64 bits, so adding 32-bit sizes
    // does not wrap.
    std::uint64_t offset = sizeof head;
    unsigned char chunk[8];
    while (offset + sizeof chunk <= fileSize) {
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk))
            return false;
        const std::uint32_t size = readSize(chunk + 4, bigEndian);
        // A sound chunk at 36 announcing 1000 bytes ends at 36 + 8 + 1000 = 1044: a file of 1000
        // bytes is cut short.
        if (std::memcmp(chunk, dataId, 4) == 0)
            return size != 0 && size != 0xFFFFFFFFu && offset + sizeof chunk + size > fileSize;
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        offset += sizeof chunk + size + (size & 1u);
    }
    return false;
}

} // namespace enc
