#include "source.h"

#include "oserror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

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

// Where the sound of a WAV or AIFF file starts, and what its header says of
// its length.
struct SoundChunk {
    enum Kind { None, Wave, Aiff } kind = None;
    std::uint64_t headerEnd = 0; // the byte after the chunk's size field
    std::uint64_t start = 0;     // the first byte of sound
    std::uint32_t declared = 0;  // the chunk's size field

    // Left by writers that stream and never come back to the header.
    bool lengthOpen() const { return declared == 0 || declared == 0xFFFFFFFFu; }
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

// The chunks of a RIFF/WAVE or FORM/AIFF(-C) file (RF64 and Wave64 carry
// 64-bit sizes, which libsndfile reads): `visit(id, offset, size)` for each
// chunk header in turn, until it returns false. Nothing for other containers.
template <class Visit>
void walkChunks(int fd, std::uint64_t fileSize, bool& bigEndian, Visit visit)
{
    unsigned char head[12];
    if (!readAt(fd, head, sizeof head, 0))
        return;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        bigEndian = false;
    } else if (std::memcmp(head, "FORM", 4) == 0 &&
               (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
        bigEndian = true;
    } else {
        return;
    }
    std::uint64_t offset = sizeof head;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && readAt(fd, chunk, 8, offset)) {
        const std::uint32_t size = readSize(chunk + 4, bigEndian);
        if (!visit(reinterpret_cast<const char*>(chunk), offset, size))
            return;
        offset += 8 + std::uint64_t(size) + (size & 1u);
    }
}

// The sound chunk of a WAV or AIFF file; kind None for other containers.
SoundChunk findSoundChunk(int fd, std::uint64_t fileSize)
{
    SoundChunk found;
    bool bigEndian = false;
    walkChunks(fd, fileSize, bigEndian, [&](const char* id, std::uint64_t offset, std::uint32_t size) {
        if (std::memcmp(id, bigEndian ? "SSND" : "data", 4) != 0)
            return true;
        found.kind = bigEndian ? SoundChunk::Aiff : SoundChunk::Wave;
        found.headerEnd = offset + 8;
        found.declared = size;
        found.start = offset + 8;
        // An AIFF sound chunk starts with an offset and a block size.
        unsigned char block[8];
        if (bigEndian && readAt(fd, block, 8, offset + 8))
            found.start += 8 + readSize(block, true);
        return false;
    });
    return found;
}

// The ID3v2 tag that a WAV file's "id3 " chunk or an AIFF file's "ID3 "
// chunk holds (libsndfile leaves it aside), or nothing.
std::vector<unsigned char> readId3Chunk(int fd, std::uint64_t fileSize)
{
    constexpr std::uint32_t kLargest = 16 << 20; // beyond, pictures mostly: left aside
    std::vector<unsigned char> tag;
    bool bigEndian = false;
    walkChunks(fd, fileSize, bigEndian, [&](const char* id, std::uint64_t offset, std::uint32_t size) {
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
        error = std::string("fichier son illisible (") + sf_strerror(nullptr) + ")";
    return sound;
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
    if (chunk.kind != SoundChunk::None && !chunk.lengthOpen() && chunk.headerEnd + chunk.declared > fileSize)
        return fail(nullptr, "fichier son tronqué (il contient moins de son que son en-tête n'en annonce)");

    std::unique_ptr<FileTail> tail;
    SF_INFO info{};
    SNDFILE* sound = openFile(fd, info, error);
    if (!sound)
        return fail(nullptr, error);
    if (info.channels < 1 || info.samplerate < 1)
        return fail(sound, "format audio non pris en charge");

    SourceFormat format;
    format.channels = info.channels;
    format.rate = info.samplerate;
    format.frames = info.frames;
    format.format = info.format;
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(sound, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        format.channelMap = std::move(map);
    // Read now: the sound may be opened again below, as bare samples. An
    // ID3v2 tag in its own chunk says more (and in any script) than LIST/INFO.
    SoundTags tags = preferred(tagsFromId3v2(readId3Chunk(fd, fileSize)), readTags(sound));

    if (chunk.kind != SoundChunk::None && chunk.lengthOpen() && chunk.start <= fileSize) {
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
    return std::unique_ptr<SoundSource>(new SoundSource(fd, sound, std::move(format), std::move(tags), std::move(tail)));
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
    if (sf_error(sound_) == SF_ERR_NO_ERROR)
        return {};
    return std::string("erreur de lecture (") + sf_strerror(sound_) + ")";
}

} // namespace enc
