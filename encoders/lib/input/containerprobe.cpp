#include "containerprobe.h"

#include "blockreader.h"
#include "mp3/mp3frames.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace enc {
namespace {

std::uint32_t readSize(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::uint64_t readSize64(const unsigned char* p)
{
    return std::uint64_t(readSize(p + 4, false)) << 32 | readSize(p, false);
}

// The header of a RIFF/WAVE, RF64/WAVE, Wave64 or FORM/AIFF(-C) file.
struct Container {
    SoundChunk::Kind kind = SoundChunk::None;
    std::uint32_t size = 0;      // of the RIFF or FORM header
    std::uint64_t rf64Data = 0;  // the data size of an RF64 file's ds64 chunk
    std::uint64_t end = 0;       // where the walk stopped: the byte after the last whole chunk
    // The whole chunks walked (header and payload, without padding), in
    // order, and whether damage was passed to reach some of them.
    std::vector<Piece> chunks;
    bool damagePassed = false;
    bool bigEndian() const { return kind == SoundChunk::Aiff; }
};

// Whether four bytes can be a chunk's id: printable ASCII, as every
// writer makes them. Zeros (a recorder's file allocated ahead, a recovered
// one) or other bytes are no chunk: the walk ends there.
bool chunkId(const unsigned char* id)
{
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// Wave64 names its chunks with GUIDs, its own ones a name and this tail.
constexpr unsigned char kWave64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr unsigned char kWave64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                           0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

bool wave64Guid(const unsigned char* guid, const char* name)
{
    return std::memcmp(guid, name, 4) == 0 && std::memcmp(guid + 4, kWave64Tail, sizeof kWave64Tail) == 0;
}

// The chunks of a RIFF/WAVE, RF64/WAVE, Wave64 or FORM/AIFF(-C) file:
// `visit(container, id, offset, size)` for each chunk header in turn, until
// it returns false, with the chunk's payload size; an RF64 data chunk with
// the size of its ds64 chunk, a Wave64 chunk as "data" or "????". The walk
// reads by blocks and ends at bytes that are no chunk header (zeros, or
// bytes the header does not announce), and at a chunk that runs to the end
// of the file or past it; the container's `end` tells where. Nothing for
// other containers.
template <class Visit>
Container walkChunks(int fd, std::uint64_t fileSize, Visit visit)
{
    Container c;
    BlockReader file(fd);
    const unsigned char* head = file.at(0, 40);
    if (!head && !(head = file.at(0, 12)))
        return c;
    std::uint64_t headerBytes = 8; // of each chunk
    std::uint64_t align = 2;
    std::uint64_t offset = 12;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        c.kind = SoundChunk::Wave;
    } else if ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
               std::memcmp(head + 8, "WAVE", 4) == 0) {
        c.kind = SoundChunk::Rf64;
    } else if (std::memcmp(head, "FORM", 4) == 0 &&
               (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
        c.kind = SoundChunk::Aiff;
    } else if (fileSize >= 40 && std::memcmp(head, kWave64Riff, 16) == 0 && wave64Guid(head + 24, "wave")) {
        c.kind = SoundChunk::Wave64;
        headerBytes = 24, align = 8, offset = 40;
    } else {
        return c;
    }
    c.size = c.kind == SoundChunk::Wave64 ? 0 : readSize(head + 4, c.bigEndian());
    const char* const soundId = c.kind == SoundChunk::Aiff ? "SSND" : "data";
    // A chunk header of text that can be one: its size fits in the file, or
    // it is the sound chunk (whose size the caller judges). (It reads through
    // `file`: a header read before is read again after it.)
    const auto plausible = [&](std::uint64_t at) {
        const unsigned char* h = at + headerBytes <= fileSize ? file.at(at, headerBytes) : nullptr;
        return h && chunkId(h) &&
               (std::memcmp(h, soundId, 4) == 0 || readSize(h + 4, c.bigEndian()) <= fileSize - (at + headerBytes));
    };
    bool soundSeen = false;
    bool oddBefore = false; // the chunk before was of an odd size: padded, or not
    for (;;) {
        // A last chunk without its padding ends the file too.
        c.end = std::min(offset, fileSize);
        if (c.kind != SoundChunk::Wave64) {
            // An odd-sized chunk without its padding byte: the next one starts
            // a byte earlier.
            if (oddBefore && !plausible(offset) && plausible(offset - 1)) {
                --offset;
                c.damagePassed = true;
            }
            oddBefore = false;
        }
        const unsigned char* chunk = offset + headerBytes <= fileSize ? file.at(offset, headerBytes) : nullptr;
        if (!chunk)
            return c;
        char id[4];
        std::uint64_t size;
        if (c.kind == SoundChunk::Wave64) {
            // Its size counts its header: a smaller one is no chunk (zeros).
            size = readSize64(chunk + 16);
            if (size < headerBytes)
                return c;
            size -= headerBytes;
            std::memcpy(id, wave64Guid(chunk, "data") ? "data" : "????", 4);
        } else {
            size = readSize(chunk + 4, c.bigEndian());
            if (!chunkId(chunk)) {
                // Before the sound, a chunk whose id is no text but whose size
                // leads to one that is: passed, and left out of the repair.
                const std::uint64_t next = offset + headerBytes + size + (size & 1);
                const bool zeros = std::all_of(chunk, chunk + headerBytes, [](unsigned char b) { return b == 0; });
                if (soundSeen || zeros || size > fileSize - (offset + headerBytes) || !plausible(next))
                    return c;
                offset = next;
                c.damagePassed = true;
                continue;
            }
            std::memcpy(id, chunk, 4);
        }
        if (c.kind == SoundChunk::Rf64 && std::memcmp(id, "ds64", 4) == 0) {
            if (const unsigned char* ds64 = file.at(offset + 8, 16))
                c.rf64Data = readSize64(ds64 + 8);
        }
        if (c.kind == SoundChunk::Rf64 && std::memcmp(id, "data", 4) == 0 && size == 0xFFFFFFFFu)
            size = c.rf64Data;
        if (!visit(c, id, offset, size))
            return c;
        soundSeen = soundSeen || std::memcmp(id, soundId, 4) == 0;
        // What is left after this chunk's header, compared so that a size
        // of 64 bits cannot wrap the offset around.
        const std::uint64_t left = fileSize - (offset + headerBytes);
        c.chunks.push_back({offset, headerBytes + std::min(size, left), {}});
        if (size >= left) {
            if (size == left)
                c.end = fileSize;
            return c;
        }
        oddBefore = size % 2 == 1;
        offset += headerBytes + size;
        offset += (align - offset % align) % align;
    }
}

// The file of `c` as libsndfile can read it: its header (the size of the
// whole rewritten, but an RF64 file's), then its chunks, each padded.
std::vector<Piece> repairedFile(const Container& c)
{
    std::uint64_t length = 12;
    for (const Piece& chunk : c.chunks)
        length += chunk.length + chunk.length % 2;
    const std::uint32_t size = c.kind == SoundChunk::Rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length - 8);
    std::vector<unsigned char> sizeBytes(4);
    for (int i = 0; i < 4; ++i)
        sizeBytes[static_cast<std::size_t>(c.bigEndian() ? 3 - i : i)] = static_cast<unsigned char>(size >> (8 * i));
    // "RIFF" and "WAVE", "FORM" and "AIFF" or "AIFC", as the file has them.
    std::vector<Piece> pieces{{0, 4, {}}, {4, 4, std::move(sizeBytes)}, {8, 4, {}}};
    for (const Piece& chunk : c.chunks) {
        pieces.push_back(chunk);
        if (chunk.length % 2)
            pieces.push_back({0, 1, {0}});
    }
    return pieces;
}

// An Ogg page: a header of 27 bytes, ending with the number of segments,
// then the segment table, then the body, as long as the table's sum.
constexpr std::size_t kOggHeader = 27;

// The bytes of the page whose header and segment table start at `page`.
std::uint64_t oggPageBytes(const unsigned char* page)
{
    const std::size_t segments = page[kOggHeader - 1];
    std::uint64_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
        body += page[kOggHeader + i];
    return kOggHeader + segments + body;
}

} // namespace

bool SoundChunk::lengthOpen(std::uint64_t fileSize) const
{
    // (Wave64 sizes have 64 bits: none is left open.)
    if (kind != Wave && kind != Aiff)
        return false;
    if (declared == 0xFFFFFFFFu)
        return true;
    return declared == 0 && !(kind == Wave && riffExact(fileSize));
}

bool SoundChunk::riffExact(std::uint64_t fileSize) const
{
    const std::uint64_t end = 8 + std::uint64_t(riffSize);
    return riffSize != 0 && riffSize != 0xFFFFFFFFu && (end == fileSize || end + 1 == fileSize);
}

bool SoundChunk::cutShort(std::uint64_t fileSize) const
{
    // Subtracted, as an RF64 size of 64 bits would wrap the sum around.
    return kind != None && !lengthOpen(fileSize) && (headerEnd > fileSize || declared > fileSize - headerEnd);
}

bool SoundChunk::noSound(std::uint64_t fileSize) const
{
    return kind == Wave && declared == 0 && !lengthOpen(fileSize);
}

SoundChunk findSoundChunk(int fd, std::uint64_t fileSize)
{
    SoundChunk found;
    // On past the sound chunk, to where its chunks end.
    const Container c = walkChunks(fd, fileSize, [&](const Container& in, const char* id, std::uint64_t offset,
                                                    std::uint64_t size) {
        const bool aiff = in.kind == SoundChunk::Aiff;
        if (found.headerEnd > 0 || std::memcmp(id, aiff ? "SSND" : "data", 4) != 0)
            return true;
        found.headerEnd = offset + (in.kind == SoundChunk::Wave64 ? 24 : 8);
        found.declared = size;
        found.start = found.headerEnd;
        // An AIFF sound chunk starts with an offset and a block size.
        unsigned char block[8];
        if (aiff && readAt(fd, block, 8, offset + 8))
            found.start += 8 + readSize(block, true);
        return true;
    });
    found.container = c.kind;
    found.chunksEnd = c.end;
    if (c.damagePassed && c.kind != SoundChunk::Wave64)
        found.repaired = repairedFile(c);
    if (found.headerEnd > 0) {
        found.kind = c.kind;
        found.riffSize = c.size;
        if (!found.lengthOpen(fileSize) && !found.cutShort(fileSize))
            found.unannounced = unannouncedBytes(fd, found.chunksEnd, fileSize);
    }
    return found;
}

std::uint64_t unannouncedBytes(int fd, std::uint64_t from, std::uint64_t fileSize)
{
    std::uint64_t to = fileSize;
    // An ID3v1 tag, "TAG" and 125 bytes, closes many files.
    constexpr std::uint64_t kId3v1 = 128;
    char tag[3];
    if (to >= from + kId3v1 && readAt(fd, tag, sizeof tag, to - kId3v1) && std::memcmp(tag, "TAG", 3) == 0)
        to -= kId3v1;
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    std::vector<unsigned char> block(1 << 16);
    bool nonZero = false;
    for (std::uint64_t at = from; at < to && !nonZero;) {
        // Holes (a file allocated ahead) are zeros: skipped unread.
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        at = std::max<std::uint64_t>(at, data < 0 ? at : static_cast<std::uint64_t>(data));
        if (at >= to)
            break;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - at));
        const ssize_t got = ::pread(fd, block.data(), n, static_cast<off_t>(at));
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            // Unreadable: not known to be zeros.
            nonZero = true;
            break;
        }
        nonZero = std::any_of(block.begin(), block.begin() + got, [](unsigned char b) { return b != 0; });
        at += static_cast<std::uint64_t>(got);
    }
    if (here >= 0)
        ::lseek(fd, here, SEEK_SET);
    return nonZero ? to - from : 0;
}

std::optional<AuSound> auSound(int fd)
{
    unsigned char h[12];
    if (!readAt(fd, h, sizeof h, 0))
        return std::nullopt;
    // Big-endian ".snd", or little-endian "dns." as some writers make it.
    const bool big = std::memcmp(h, ".snd", 4) == 0;
    if (!big && std::memcmp(h, "dns.", 4) != 0)
        return std::nullopt;
    const std::uint32_t size = readSize(h + 8, big);
    if (size == 0xFFFFFFFFu)
        return std::nullopt;
    return AuSound{readSize(h + 4, big), size};
}

// The largest ID3v2 tag read: beyond, pictures mostly, left aside.
constexpr std::uint32_t kLargestTag = 16 << 20;

std::vector<unsigned char> readLeadingId3(int fd)
{
    const std::uint64_t size = id3v2TagSize(fd);
    std::vector<unsigned char> tag(size <= kLargestTag ? static_cast<std::size_t>(size) : 0);
    if (!readAt(fd, tag.data(), tag.size(), 0))
        tag.clear();
    return tag;
}

std::vector<unsigned char> readId3Chunk(int fd, std::uint64_t fileSize)
{
    constexpr std::uint32_t kLargest = kLargestTag;
    std::vector<unsigned char> tag;
    walkChunks(fd, fileSize, [&](const Container&, const char* id, std::uint64_t offset, std::uint64_t size) {
        if (std::memcmp(id, "id3 ", 4) != 0 && std::memcmp(id, "ID3 ", 4) != 0)
            return true;
        if (size <= kLargest && offset + 8 + size <= fileSize) {
            tag.resize(size);
            if (!readAt(fd, tag.data(), size, offset + 8))
                tag.clear();
        }
        return false;
    });
    return tag;
}

long long nistSampleCount(int fd)
{
    char header[1024];
    if (!readAt(fd, header, sizeof header - 1, 0) || std::memcmp(header, "NIST_1A", 7) != 0)
        return -1;
    header[sizeof header - 1] = '\0';
    static const char kKey[] = "\nsample_count -i ";
    const char* at = std::strstr(header, kKey);
    return at ? std::strtoll(at + sizeof kKey - 1, nullptr, 10) : -1;
}

bool oggStreamEnds(int fd, std::uint64_t fileSize)
{
    constexpr std::uint64_t kLargestPage = kOggHeader + 255 + 255 * 255;
    const std::uint64_t from = fileSize > kLargestPage ? fileSize - kLargestPage : 0;
    std::vector<unsigned char> tail(static_cast<std::size_t>(fileSize - from));
    if (!readAt(fd, tail.data(), tail.size(), from))
        return false;
    for (std::size_t at = tail.size() >= kOggHeader ? tail.size() - kOggHeader : 0; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "OggS", 4) != 0 || tail[at + 4] != 0)
            continue;
        if (at + kOggHeader + tail[at + kOggHeader - 1] > tail.size())
            return false;
        return (tail[at + 5] & 0x04) != 0 && at + oggPageBytes(tail.data() + at) <= tail.size();
    }
    return false;
}

bool oggChained(int fd, std::uint64_t fileSize)
{
    unsigned char page[kOggHeader + 255];
    bool earlierStream = false;
    for (std::uint64_t at = 0; at + kOggHeader <= fileSize;) {
        if (!readAt(fd, page, kOggHeader, at) || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0)
            return false;
        const bool begins = (page[5] & 0x02) != 0;
        if (begins && earlierStream)
            return true;
        earlierStream = earlierStream || !begins;
        if (!readAt(fd, page + kOggHeader, page[kOggHeader - 1], at + kOggHeader))
            return false;
        at += oggPageBytes(page);
    }
    return false;
}

std::optional<std::uint64_t> mp3FramesBehindTags(int fd)
{
    const std::uint64_t start = leadingTagsEnd(fd);
    unsigned char h[10];
    if (start == 0 || !readAt(fd, h, sizeof h, 0))
        return std::nullopt;
    // One ID3v2 tag without a footer, right before the frames, libsndfile
    // passes itself.
    if (start == id3v2TagSize(fd) && (h[5] & 0x10) == 0)
        return std::nullopt;
    if (walkFrames(fd, start).frames < 2)
        return std::nullopt;
    return start;
}

std::optional<std::uint32_t> mp3AnnouncedFrames(int fd)
{
    unsigned char frame[64];
    if (!readAt(fd, frame, sizeof frame, leadingTagsEnd(fd)))
        return std::nullopt;
    const auto header = readFrameHeader(frame);
    if (!header)
        return std::nullopt;
    const auto bigEndian = [&](std::size_t at) {
        return std::uint32_t{frame[at]} << 24 | std::uint32_t{frame[at + 1]} << 16 | std::uint32_t{frame[at + 2]} << 8 |
               frame[at + 3];
    };
    if (std::memcmp(frame + 36, "VBRI", 4) == 0)
        return bigEndian(36 + 14);
    // After the side information; with a CRC, libmp3lame writes it over
    // the CRC's place, others after the CRC.
    const std::size_t side = static_cast<std::size_t>(sideInfoBytes(*header));
    for (const std::size_t at : {4 + side, 4 + 2 + side}) {
        if (at == 4 + 2 + side && !header->crc)
            break;
        if ((std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0) && (frame[at + 7] & 1))
            return bigEndian(at + 8);
    }
    return std::nullopt;
}

std::optional<Mp3Break> mp3FramesBreakOff(int fd)
{
    const auto announced = mp3AnnouncedFrames(fd);
    if (!announced)
        return std::nullopt;
    // The frame that announces and those announced; some writers count the
    // first among the second, so one fewer is whole too.
    const FrameWalk walk = walkFrames(fd, leadingTagsEnd(fd));
    if (walk.frames >= static_cast<long>(*announced))
        return std::nullopt;
    return Mp3Break{walk.frames, *announced};
}

bool mp3SoundBeyondAnnounced(int fd, std::uint64_t fileSize)
{
    const auto announced = mp3AnnouncedFrames(fd);
    if (!announced)
        return false;
    // The frame that announces, the frames announced, and one for leeway.
    const long expected = static_cast<long>(*announced) + 2;
    const std::uint64_t start = leadingTagsEnd(fd);
    FrameWalk walk = walkFrames(fd, start);
    if (walk.frames > expected)
        return true;
    // Where the frames stop: tags that start another MP3, then its frames?
    const std::uint64_t at = start + walk.bytes;
    const std::uint64_t next = leadingTagsEnd(fd, at);
    return next > at && next < fileSize && walkFrames(fd, next).frames >= 2;
}

bool flacJoined(int fd, std::uint64_t fileSize)
{
    static const unsigned char kStart[] = {'f', 'L', 'a', 'C'};
    constexpr std::size_t kMarker = 8; // "fLaC", then STREAMINFO's block header: type 0, 34 bytes
    const auto isStart = [](const unsigned char* p) {
        return std::memcmp(p, kStart, 4) == 0 && (p[4] & 0x7F) == 0 && p[5] == 0 && p[6] == 0 && p[7] == 34;
    };
    std::vector<unsigned char> block(1 << 20);
    // Overlapping reads, so that a marker across two is seen; the file's own
    // marker at byte 0 (or after an ID3v2 tag) is skipped.
    for (std::uint64_t at = id3v2TagSize(fd) + 1; at + kMarker <= fileSize; at += block.size() - kMarker) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), fileSize - at));
        if (!readAt(fd, block.data(), n, at))
            return false;
        for (std::size_t i = 0; i + kMarker <= n; ++i) {
            if (block[i] == 'f' && isStart(block.data() + i))
                return true;
        }
    }
    return false;
}

} // namespace enc
