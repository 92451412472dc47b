#include "source.h"

#include "containerprobe.h"
#include "sndfilelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace enc {

// What libsndfile is shown of a file: pieces of it, and bytes of the
// encoder's own, one after the other, seen as a file of their own (the file
// up to the end of its chunks; its chunks without their damage; the sound
// of a WAV file, read as headerless samples).
struct FileView {
    int fd = -1;
    std::vector<Piece> pieces;
    std::uint64_t length = 0;
    std::uint64_t position = 0;

    FileView(int file, std::vector<Piece> parts) : fd(file), pieces(std::move(parts))
    {
        for (const Piece& p : pieces)
            length += p.length;
    }
};

namespace {

// libsndfile keeps the reason for a failed open in one process-wide place:
// opening and reading that reason happen under this lock.
std::mutex openMutex;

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

// libsndfile's handle of a file it opened, or why it did not.
Result<SoundFile> opened(SNDFILE* sound)
{
    if (!sound)
        return Error(Error::Kind::SoundUnrecognised).withCode(sf_error(nullptr)).withText(sf_strerror(nullptr));
    return SoundFile(sound);
}

std::string containerName(SoundChunk::Kind kind)
{
    switch (kind) {
    case SoundChunk::Rf64:
        return "RF64";
    case SoundChunk::Wave64:
        return "Wave64";
    case SoundChunk::Aiff:
        return "AIFF";
    default:
        return "WAV";
    }
}

Error failure(Error::Kind kind)
{
    return Error(kind);
}

// Why a file that libsndfile opened holds less sound than its header
// announces, or than libsndfile would read: what
// libsndfile noted, a NIST header's count, an Ogg stream without its end,
// Ogg streams after the first, MP3 frames that break off or go on beyond
// those announced. (The sound chunk of WAV, RF64, Wave64 and AIFF files is
// checked before, `chunk`; a file that decodes to fewer frames than
// announced is found once read.)
Status headerShortfall(int fd, std::uint64_t fileSize, SNDFILE* sound, const SF_INFO& info, const SoundChunk& chunk)
{
    if (logShowsShortfall(sndfileLog(sound), info.frames, bytesPerFrame(info.format, info.channels) > 0,
                          chunk.kind != SoundChunk::None))
        return failure(Error::Kind::CutShort);
    if (const long long count = nistSampleCount(fd); count > info.frames)
        return truncation(info.frames, count, info.samplerate);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        if (!oggStreamEnds(fd, fileSize))
            return failure(Error::Kind::OggCut);
        if (oggChained(fd, fileSize))
            return failure(Error::Kind::OggChained);
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && flacJoined(fd, fileSize))
        return failure(Error::Kind::FlacJoined);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        if (const auto broken = mp3FramesBreakOff(fd))
            return Error(Error::Kind::Mp3Broken).withCount(broken->whole).withExpected(broken->announced);
        if (mp3SoundBeyondAnnounced(fd, fileSize))
            return failure(Error::Kind::Mp3Beyond);
    }
    return {};
}

// Opens the whole file with libsndfile.
Result<SoundFile> openFile(int fd, SF_INFO& info)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return Error::fromErrno(Error::Kind::SourceUnreadable, errno);
    std::lock_guard lock(openMutex);
    return opened(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
}

sf_count_t viewLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileView*>(user)->length);
}

sf_count_t viewSeek(sf_count_t offset, int whence, void* user)
{
    auto* v = static_cast<FileView*>(user);
    const sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(v->position)
                            : whence == SEEK_END ? static_cast<sf_count_t>(v->length)
                                                 : 0;
    if (base + offset < 0)
        return -1;
    v->position = static_cast<std::uint64_t>(base + offset);
    return static_cast<sf_count_t>(v->position);
}

sf_count_t viewRead(void* buffer, sf_count_t count, void* user)
{
    auto* v = static_cast<FileView*>(user);
    auto* out = static_cast<unsigned char*>(buffer);
    sf_count_t done = 0;
    std::uint64_t start = 0; // of the piece in the view
    for (const Piece& p : v->pieces) {
        if (done >= count)
            break;
        if (v->position >= start + p.length) {
            start += p.length;
            continue;
        }
        const std::uint64_t into = v->position - start;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count - done), p.length - into));
        ssize_t n = static_cast<ssize_t>(wanted);
        if (!p.bytes.empty()) {
            std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(into), wanted, out + done);
        } else {
            while ((n = ::pread(v->fd, out + done, wanted, static_cast<off_t>(p.from + into))) < 0 && errno == EINTR) {
            }
        }
        if (n <= 0)
            break;
        done += n;
        v->position += static_cast<std::uint64_t>(n);
        if (static_cast<std::size_t>(n) < wanted)
            break;
        start += p.length;
    }
    return done;
}

sf_count_t viewWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t viewTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileView*>(user)->position);
}

Result<SoundFile> openView(FileView& view, SF_INFO& info)
{
    static SF_VIRTUAL_IO io{viewLength, viewSeek, viewRead, viewWrite, viewTell};
    std::lock_guard lock(openMutex);
    return opened(sf_open_virtual(&io, SFM_READ, &info, &view));
}

} // namespace

Result<std::unique_ptr<SoundSource>> SoundSource::open(const std::string& path)
{
    // Non-blocking, so that a FIFO that slipped in cannot hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return Error::fromErrno(Error::Kind::SourceUnopened, errno);
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return failure(Error::Kind::SourceNotRegular);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

    const SoundChunk chunk = findSoundChunk(fd, fileSize);
    if (chunk.cutShort(fileSize))
        return failure(Error::Kind::CutShort);
    if (chunk.noSound(fileSize))
        return failure(Error::Kind::NoSound);

    std::unique_ptr<FileView> view;
    std::vector<unsigned char> leadingTag; // of an MP3 shown without its tags
    SF_INFO info{};
    Result<SoundFile> opening = Error();
    if (!chunk.repaired.empty()) {
        // Chunks that follow one another once damage is passed: libsndfile,
        // which would stop at it, is shown them without it.
        view = std::make_unique<FileView>(fd, chunk.repaired);
        opening = openView(*view, info);
    } else if (chunk.kind != SoundChunk::None && chunk.chunksEnd < fileSize && !chunk.lengthOpen(fileSize)) {
        // Bytes after the last chunk (zeros of a file allocated ahead, sound
        // a header left out, bytes appended): libsndfile is shown the file
        // without them, which it would walk slowly, and in a Wave64 file
        // take for sound.
        view = std::make_unique<FileView>(fd, std::vector<Piece>{{0, chunk.chunksEnd, {}}});
        opening = openView(*view, info);
    } else if (const auto frames = mp3FramesBehindTags(fd)) {
        // An MP3 behind tags libsndfile does not pass: it is shown the
        // frames alone, and the first tag is read here.
        view = std::make_unique<FileView>(fd, std::vector<Piece>{{*frames, fileSize - *frames, {}}});
        opening = openView(*view, info);
        leadingTag = readLeadingId3(fd);
    } else {
        opening = openFile(fd, info);
    }
    if (!opening) {
        // A container whose chunks break off before any sound chunk: the
        // damage is the reason, not a file without sound.
        if (chunk.container != SoundChunk::None && chunk.kind == SoundChunk::None && chunk.chunksEnd < fileSize &&
            unannouncedBytes(fd, chunk.chunksEnd, fileSize) > 0)
            return Error(Error::Kind::ChunksBroken)
                .withCount(static_cast<std::int64_t>(chunk.chunksEnd))
                .withText(containerName(chunk.container));
        return opening.error();
    }
    SoundFile sound = std::move(*opening);
    if (info.channels < 1 || info.samplerate < 1)
        return failure(Error::Kind::UnsupportedFormat);
    if (const Status shortfall = headerShortfall(fd, fileSize, sound.get(), info, chunk); !shortfall)
        return shortfall.error();

    SourceFormat format;
    format.channels = info.channels;
    format.rate = info.samplerate;
    format.frames = info.frames;
    format.format = info.format;
    format.unannouncedBytes = chunk.unannounced;
    if (const auto au = auSound(fd); au && au->start + au->size < fileSize)
        format.unannouncedBytes = unannouncedBytes(fd, au->start + au->size, fileSize);
    if (const int frameBytes = bytesPerFrame(info.format, info.channels); frameBytes > 0)
        format.unannouncedFrames = static_cast<sf_count_t>(format.unannouncedBytes / static_cast<std::uint64_t>(frameBytes));
    if (info.frames == SF_COUNT_MAX) {
        // A FLAC stream that does not say its length (written to a pipe).
        format.frames = 0;
        format.lengthKnown = false;
    } else if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mp3AnnouncedFrames(fd)) {
        format.lengthKnown = false;
    }
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(sound.get(), SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        format.channelMap = std::move(map);
    // Read now: the sound may be opened again below, as bare samples. An
    // ID3v2 tag in its own chunk says more (and in any script) than LIST/INFO.
    SoundTags tags = preferred(tagsFromId3v2(leadingTag.empty() ? readId3Chunk(fd, fileSize) : leadingTag), readTags(sound.get()));

    if (chunk.lengthOpen(fileSize) && chunk.start <= fileSize) {
        // The header does not say how long the sound is: it runs to the end
        // of the file, which may hold more than libsndfile counted.
        const int frameBytes = bytesPerFrame(info.format, info.channels);
        const sf_count_t whole = frameBytes > 0 ? static_cast<sf_count_t>((fileSize - chunk.start) / frameBytes) : 0;
        if (frameBytes == 0 || (whole > info.frames && chunk.kind != SoundChunk::Wave))
            return failure(Error::Kind::LengthOpen);
        if (whole > info.frames) {
            sound.reset();
            SF_INFO raw{};
            raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
            raw.channels = info.channels;
            raw.samplerate = info.samplerate;
            view = std::make_unique<FileView>(fd, std::vector<Piece>{{chunk.start, fileSize - chunk.start, {}}});
            Result<SoundFile> bare = openView(*view, raw);
            if (!bare)
                return bare.error();
            sound = std::move(*bare);
            if (raw.frames != whole)
                return failure(Error::Kind::LengthOpen);
            format.frames = whole;
        }
    }
    auto source = std::unique_ptr<SoundSource>(
        new SoundSource(std::move(file), std::move(view), std::move(sound), std::move(format), std::move(tags)));
    source->identity_ = FileIdentity::of(st);
    return source;
}

SoundSource::SoundSource(UniqueFd fd, std::unique_ptr<FileView> view, SoundFile sound, SourceFormat format, SoundTags tags)
    : fd_(std::move(fd)), view_(std::move(view)), sound_(std::move(sound)), format_(std::move(format)), tags_(std::move(tags))
{
}

SoundSource::~SoundSource() = default;

sf_count_t SoundSource::read(float* buffer, sf_count_t frames)
{
    return sf_readf_float(sound_.get(), buffer, frames);
}

Status SoundSource::readStatus() const
{
    const int code = sf_error(sound_.get());
    if (code == SF_ERR_NO_ERROR)
        return {};
    return Error(Error::Kind::SoundUnreadable).withCode(code).withText(sf_strerror(sound_.get()));
}

Error truncation(sf_count_t read, sf_count_t announced, int rate)
{
    return Error(Error::Kind::CutShortBy).withCount(read).withExpected(announced).withRate(rate);
}

Error unannounced(const SourceFormat& format)
{
    return Error(Error::Kind::Unannounced)
        .withCount(static_cast<std::int64_t>(format.unannouncedBytes))
        .withExpected(format.unannouncedFrames)
        .withRate(format.rate);
}

} // namespace enc
