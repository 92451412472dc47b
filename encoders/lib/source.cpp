#include "source.h"

#include "frenchnumber.h"
#include "mp3frames.h"
#include "oserror.h"
#include "sounderror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

namespace enc {

// The part of a file from `start` to its end, seen by libsndfile as a file
// of its own: the sound of a WAV file, read as headerless samples.
struct FileTail {
    int fd;
    std::uint64_t start;
    std::uint64_t length;
    std::uint64_t position = 0;
};

namespace {

// libsndfile keeps the reason for a failed open in one process-wide place:
// opening and reading that reason happen under this lock.
std::mutex openMutex;

// Where the sound of a WAV (RF64 too) or AIFF file starts, and what its
// header says of its length.
struct SoundChunk {
    enum Kind { None, Wave, Rf64, Aiff } kind = None;
    std::uint64_t headerEnd = 0; // the byte after the chunk's size field
    std::uint64_t start = 0;     // the first byte of sound
    std::uint64_t declared = 0;  // the chunk's size field (for RF64, the size its ds64 chunk gives)
    std::uint32_t riffSize = 0;  // the size field of the RIFF or FORM header

    // Left by writers that stream and never come back to the header: a WAV
    // data size of 0xFFFFFFFF, or of 0 when the RIFF size is open too (0 or
    // 0xFFFFFFFF) or does not match the file. A data size of 0 in a file
    // whose RIFF size is exact means no sound at all: what follows is other
    // chunks (tags).
    bool lengthOpen(std::uint64_t fileSize) const
    {
        if (kind != Wave && kind != Aiff)
            return false;
        if (declared == 0xFFFFFFFFu)
            return true;
        return declared == 0 && !(kind == Wave && riffExact(fileSize));
    }
    bool riffExact(std::uint64_t fileSize) const
    {
        const std::uint64_t end = 8 + std::uint64_t(riffSize);
        return riffSize != 0 && riffSize != 0xFFFFFFFFu && (end == fileSize || end + 1 == fileSize);
    }
};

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

// The header of a RIFF/WAVE, RF64/WAVE or FORM/AIFF(-C) file.
struct Container {
    SoundChunk::Kind kind = SoundChunk::None;
    std::uint32_t size = 0;      // of the RIFF or FORM header
    std::uint64_t rf64Data = 0;  // the data size of an RF64 file's ds64 chunk
    bool bigEndian() const { return kind == SoundChunk::Aiff; }
};

// The chunks of a RIFF/WAVE, RF64/WAVE or FORM/AIFF(-C) file (Wave64 has
// chunks of its own, which libsndfile reads): `visit(container, id, offset,
// size)` for each chunk header in turn, until it returns false; an RF64 data
// chunk with the size of its ds64 chunk. Nothing for other containers.
template <class Visit>
Container walkChunks(int fd, std::uint64_t fileSize, Visit visit)
{
    Container c;
    unsigned char head[12];
    if (!readAt(fd, head, sizeof head, 0))
        return c;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        c.kind = SoundChunk::Wave;
    } else if ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
               std::memcmp(head + 8, "WAVE", 4) == 0) {
        c.kind = SoundChunk::Rf64;
    } else if (std::memcmp(head, "FORM", 4) == 0 &&
               (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
        c.kind = SoundChunk::Aiff;
    } else {
        return c;
    }
    c.size = readSize(head + 4, c.bigEndian());
    std::uint64_t offset = sizeof head;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && readAt(fd, chunk, 8, offset)) {
        std::uint64_t size = readSize(chunk + 4, c.bigEndian());
        unsigned char ds64[16];
        if (c.kind == SoundChunk::Rf64 && std::memcmp(chunk, "ds64", 4) == 0 && readAt(fd, ds64, 16, offset + 8))
            c.rf64Data = readSize64(ds64 + 8);
        if (c.kind == SoundChunk::Rf64 && std::memcmp(chunk, "data", 4) == 0 && size == 0xFFFFFFFFu)
            size = c.rf64Data;
        if (!visit(c, reinterpret_cast<const char*>(chunk), offset, size))
            return c;
        offset += 8 + size + (size & 1u);
    }
    return c;
}

// The sound chunk of a WAV or AIFF file; kind None for other containers.
SoundChunk findSoundChunk(int fd, std::uint64_t fileSize)
{
    SoundChunk found;
    const Container c = walkChunks(fd, fileSize, [&](const Container& in, const char* id, std::uint64_t offset,
                                                    std::uint64_t size) {
        const bool aiff = in.kind == SoundChunk::Aiff;
        if (std::memcmp(id, aiff ? "SSND" : "data", 4) != 0)
            return true;
        found.headerEnd = offset + 8;
        found.declared = size;
        found.start = offset + 8;
        // An AIFF sound chunk starts with an offset and a block size.
        unsigned char block[8];
        if (aiff && readAt(fd, block, 8, offset + 8))
            found.start += 8 + readSize(block, true);
        return false;
    });
    if (found.headerEnd > 0) {
        found.kind = c.kind;
        found.riffSize = c.size;
    }
    return found;
}

// The ID3v2 tag that a WAV file's "id3 " chunk or an AIFF file's "ID3 "
// chunk holds (libsndfile leaves it aside), or nothing.
std::vector<unsigned char> readId3Chunk(int fd, std::uint64_t fileSize)
{
    constexpr std::uint32_t kLargest = 16 << 20; // beyond, pictures mostly: left aside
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

// Bytes per frame of the sample formats that have a fixed size; 0 for the
// compressed ones.
int bytesPerFrame(int format, int channels)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return channels;
    case SF_FORMAT_PCM_16:
        return 2 * channels;
    case SF_FORMAT_PCM_24:
        return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4 * channels;
    case SF_FORMAT_DOUBLE:
        return 8 * channels;
    default:
        return 0;
    }
}

SNDFILE* opened(SNDFILE* sound, std::string& error)
{
    if (!sound)
        error = "fichier son illisible : " + describeSoundError(sf_error(nullptr), sf_strerror(nullptr));
    return sound;
}

// The number after `key` and a colon at the start of `line` (blanks
// aside), or -1.
long long numberAfter(const std::string& line, const std::string& key)
{
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return -1;
    at = line.find_first_not_of(' ', at + key.size());
    if (at == std::string::npos || line[at] != ':')
        return -1;
    const char* digits = line.c_str() + at + 1;
    while (*digits == ' ')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return -1;
    return std::strtoll(digits, nullptr, 10);
}

// What libsndfile noted while it read the header (SFC_GET_LOG_INFO) of a
// file that holds less sound than the header announces: a size beside the
// one the file leaves room for ("Data Size : 352800 (should be 211650)",
// not looked at in WAV and AIFF files, whose RIFF and FORM sizes are often
// loose and whose sound chunk is checked apart), a frame count above the
// one it found ("Frames : 88200"; only for samples of a fixed size), or a
// file it calls truncated.
bool logShowsShortfall(SNDFILE* sound, const SF_INFO& info, bool chunksChecked)
{
    std::string log(1 << 16, '\0');
    log.resize(static_cast<std::size_t>(std::max(0, sf_command(sound, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size())))));
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("truncated") != std::string::npos || lower.find("ended unexpectedly") != std::string::npos)
            return true;
        if (const auto should = line.find("(should be "); !chunksChecked && should != std::string::npos) {
            const auto colon = line.rfind(':', should);
            if (colon != std::string::npos) {
                const long long said = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
                const long long held = std::strtoll(line.c_str() + should + 11, nullptr, 10);
                if (said > held)
                    return true;
            }
        }
        if (bytesPerFrame(info.format, info.channels) > 0 && numberAfter(line, "Frames") > info.frames)
            return true;
    }
    return false;
}

// A NIST SPHERE header's sample count (its text header, which libsndfile
// does not hold against the file), or -1.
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

// Whether an Ogg file ends as an Ogg stream ends: its last page carries the
// end-of-stream flag and is whole. A file cut short at a page's end does not
// end so; nor does one cut inside its last page, whose header still carries
// the flag (the decoder then drops that page, and the length it announces
// is that of the page before: the sound lost would go unnoticed).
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

// Whether an MP3 says how long it is: a first frame holding the frame count
// ("Xing" or "Info" with its frames flag, or "VBRI"), after the ID3v2 tag.
// Without it libsndfile only guesses the length from the file's size.
// Returns the frames it announces, or nothing.
std::optional<std::uint32_t> mp3AnnouncedFrames(int fd)
{
    unsigned char frame[64];
    if (!readAt(fd, frame, sizeof frame, id3v2TagSize(fd)))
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

bool mp3AnnouncesLength(int fd)
{
    return mp3AnnouncedFrames(fd).has_value();
}

// Whether an MP3 that announces its length holds frames beyond it: MP3 files
// joined end to end, the later ones after the first one's frames or after
// an ID3v2 tag of their own. The decoder stops at the announced length, so
// their sound would be lost.
bool mp3SoundBeyondAnnounced(int fd, std::uint64_t fileSize)
{
    const auto announced = mp3AnnouncedFrames(fd);
    if (!announced)
        return false;
    // The frame that announces, the frames announced, and one for leeway.
    const long expected = static_cast<long>(*announced) + 2;
    const std::uint64_t start = id3v2TagSize(fd);
    FrameWalk walk = walkFrames(fd, start);
    if (walk.frames > expected)
        return true;
    // Where the frames stop: a tag that starts another MP3, then its frames?
    const std::uint64_t at = start + walk.bytes;
    const std::uint64_t tag = id3v2TagSize(fd, at);
    return tag > 0 && at + tag < fileSize && walkFrames(fd, at + tag).frames >= 2;
}

// Whether an Ogg file holds streams one after the other (a chained file:
// files joined end to end, a radio recording): a page that begins a stream
// after pages of an earlier one. libsndfile reads only the first stream, so
// the rest of the sound would be lost. Walks the pages' headers from the
// start, as long as they follow one another.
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

// Whether a FLAC file holds a second FLAC stream after the first (files
// joined end to end): its marker and STREAMINFO block header, which the
// compressed frames are all but certain never to hold by chance. The
// decoder stops at the first stream's end, so the rest would be lost.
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

const char* const kTruncated = "fichier son tronqué : il contient moins de son que son en-tête n'en annonce";

// Why a file that libsndfile opened holds less sound than its header
// announces, or than libsndfile would read, or an empty string: what
// libsndfile noted, a NIST header's count, an Ogg stream without its end,
// Ogg streams after the first. (The sound chunk of WAV, RF64 and
// AIFF files is checked before, `chunk`; a file that decodes to fewer
// frames than announced is found once read.)
std::string headerShortfall(int fd, std::uint64_t fileSize, SNDFILE* sound, const SF_INFO& info, const SoundChunk& chunk)
{
    if (logShowsShortfall(sound, info, chunk.kind != SoundChunk::None))
        return kTruncated;
    if (const long long count = nistSampleCount(fd); count > info.frames)
        return truncationReason(info.frames, count, info.samplerate);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        if (!oggStreamEnds(fd, fileSize))
            return "fichier son tronqué : la fin de son flux Ogg manque";
        if (oggChained(fd, fileSize))
            return "fichier Ogg fait de plusieurs flux enchaînés : seul le premier serait encodé";
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && flacJoined(fd, fileSize))
        return "fichier FLAC fait de plusieurs flux mis bout à bout : seul le premier serait encodé";
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && mp3SoundBeyondAnnounced(fd, fileSize))
        return "fichier MP3 qui contient plus de son que sa première trame n'en annonce (des MP3 mis bout à bout ?) : "
               "seul le début serait encodé";
    return {};
}

// Opens the whole file with libsndfile; on failure returns null with
// libsndfile's reason in `error`.
SNDFILE* openFile(int fd, SF_INFO& info, std::string& error)
{
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        error = systemError("fichier son illisible", errno);
        return nullptr;
    }
    std::lock_guard lock(openMutex);
    return opened(sf_open_fd(fd, SFM_READ, &info, SF_FALSE), error);
}

sf_count_t tailLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileTail*>(user)->length);
}

sf_count_t tailSeek(sf_count_t offset, int whence, void* user)
{
    auto* t = static_cast<FileTail*>(user);
    const sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(t->position)
                            : whence == SEEK_END ? static_cast<sf_count_t>(t->length)
                                                 : 0;
    if (base + offset < 0)
        return -1;
    t->position = static_cast<std::uint64_t>(base + offset);
    return static_cast<sf_count_t>(t->position);
}

sf_count_t tailRead(void* buffer, sf_count_t count, void* user)
{
    auto* t = static_cast<FileTail*>(user);
    if (t->position >= t->length || count <= 0)
        return 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), t->length - t->position));
    ssize_t n;
    while ((n = ::pread(t->fd, buffer, wanted, static_cast<off_t>(t->start + t->position))) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return 0;
    t->position += static_cast<std::uint64_t>(n);
    return n;
}

sf_count_t tailWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t tailTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileTail*>(user)->position);
}

SNDFILE* openTail(FileTail& tail, SF_INFO& info, std::string& error)
{
    static SF_VIRTUAL_IO io{tailLength, tailSeek, tailRead, tailWrite, tailTell};
    std::lock_guard lock(openMutex);
    return opened(sf_open_virtual(&io, SFM_READ, &info, &tail), error);
}

} // namespace

std::unique_ptr<SoundSource> SoundSource::open(const std::string& path, std::string& error)
{
    // Non-blocking, so that a FIFO that slipped in cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = systemError("impossible d'ouvrir le fichier", errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "ce n'est pas un fichier ordinaire";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

    auto fail = [&](SNDFILE* sound, std::string reason) -> std::unique_ptr<SoundSource> {
        if (sound)
            sf_close(sound);
        ::close(fd);
        error = std::move(reason);
        return nullptr;
    };

    const SoundChunk chunk = findSoundChunk(fd, fileSize);
    if (chunk.kind != SoundChunk::None && !chunk.lengthOpen(fileSize) && chunk.headerEnd + chunk.declared > fileSize)
        return fail(nullptr, kTruncated);
    if (chunk.kind == SoundChunk::Wave && chunk.declared == 0 && !chunk.lengthOpen(fileSize))
        return fail(nullptr, "le fichier ne contient aucun son");

    std::unique_ptr<FileTail> tail;
    SF_INFO info{};
    SNDFILE* sound = openFile(fd, info, error);
    if (!sound)
        return fail(nullptr, error);
    if (info.channels < 1 || info.samplerate < 1)
        return fail(sound, "format audio non pris en charge");
    if (const std::string shortfall = headerShortfall(fd, fileSize, sound, info, chunk); !shortfall.empty())
        return fail(sound, shortfall);

    SourceFormat format;
    format.channels = info.channels;
    format.rate = info.samplerate;
    format.frames = info.frames;
    format.format = info.format;
    if (info.frames == SF_COUNT_MAX) {
        // A FLAC stream that does not say its length (written to a pipe).
        format.frames = 0;
        format.lengthKnown = false;
    } else if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mp3AnnouncesLength(fd)) {
        format.lengthKnown = false;
    }
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(sound, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        format.channelMap = std::move(map);
    // Read now: the sound may be opened again below, as bare samples. An
    // ID3v2 tag in its own chunk says more (and in any script) than LIST/INFO.
    SoundTags tags = preferred(tagsFromId3v2(readId3Chunk(fd, fileSize)), readTags(sound));

    if (chunk.lengthOpen(fileSize) && chunk.start <= fileSize) {
        // The header does not say how long the sound is: it runs to the end
        // of the file, which may hold more than libsndfile counted.
        const int frameBytes = bytesPerFrame(info.format, info.channels);
        const sf_count_t whole = frameBytes > 0 ? static_cast<sf_count_t>((fileSize - chunk.start) / frameBytes) : 0;
        if (frameBytes == 0 || (whole > info.frames && chunk.kind != SoundChunk::Wave))
            return fail(sound, "l'en-tête du fichier ne donne pas la longueur du son");
        if (whole > info.frames) {
            sf_close(sound);
            SF_INFO raw{};
            raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
            raw.channels = info.channels;
            raw.samplerate = info.samplerate;
            tail = std::make_unique<FileTail>(FileTail{fd, chunk.start, fileSize - chunk.start});
            sound = openTail(*tail, raw, error);
            if (!sound)
                return fail(nullptr, error);
            if (raw.frames != whole)
                return fail(sound, "l'en-tête du fichier ne donne pas la longueur du son");
            format.frames = whole;
        }
    }
    auto source = std::unique_ptr<SoundSource>(new SoundSource(fd, sound, std::move(format), std::move(tags), std::move(tail)));
    source->identity_ = FileIdentity::of(st);
    return source;
}

SoundSource::SoundSource(int fd, SNDFILE* sound, SourceFormat format, SoundTags tags, std::unique_ptr<FileTail> tail)
    : fd_(fd), sound_(sound), format_(std::move(format)), tags_(std::move(tags)), tail_(std::move(tail))
{
}

SoundSource::~SoundSource()
{
    sf_close(sound_);
    ::close(fd_);
}

sf_count_t SoundSource::read(float* buffer, sf_count_t frames)
{
    return sf_readf_float(sound_, buffer, frames);
}

std::string SoundSource::error() const
{
    const int code = sf_error(sound_);
    if (code == SF_ERR_NO_ERROR)
        return {};
    return "erreur de lecture : " + describeSoundError(code, sf_strerror(sound_));
}

std::string truncationReason(sf_count_t read, sf_count_t announced, int rate)
{
    const auto seconds = [rate](sf_count_t frames) { return decimal(static_cast<double>(frames) / rate) + " s"; };
    return "fichier son tronqué : " + std::to_string(read) + " échantillons de son (" + seconds(read) +
           ") au lieu des " + std::to_string(announced) + " (" + seconds(announced) + ") que son en-tête annonce";
}

} // namespace enc
