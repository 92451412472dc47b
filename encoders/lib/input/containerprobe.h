// What a sound file's container says of its sound, read from its bytes by
// the encoder itself where libsndfile does not look: the size of a WAV,
// RF64, Wave64 or AIFF sound chunk and where its chunks end, an ID3v2 tag kept in a chunk, a NIST header's
// sample count, the end of an Ogg stream and the streams chained after it,
// a FLAC stream after the first, the frames an MP3 announces and those
// beyond them.
//
// Pure functions over a file open for reading, `fd`, of `fileSize` bytes:
// they read with pread() (the file's offset stays where it was) and say
// what they found, never why it matters (source.cpp turns that into the
// reasons a file is refused).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace enc {

// A stretch of a file (`from`, `length`), or bytes of the encoder's own
// (`bytes`, when there are any), in what libsndfile is shown of a file.
struct Piece {
    std::uint64_t from = 0;
    std::uint64_t length = 0;
    std::vector<unsigned char> bytes;
};

// Where the sound of a WAV (RF64 and Wave64 too) or AIFF file starts, and
// what its header says of its length.
struct SoundChunk {
    enum Kind { None, Wave, Rf64, Wave64, Aiff };
    Kind kind = None;      // of the container, when it has a sound chunk
    Kind container = None; // of the container, sound chunk or not
    std::uint64_t headerEnd = 0; // the byte after the chunk's size field
    std::uint64_t start = 0;     // the first byte of sound
    std::uint64_t declared = 0;  // the chunk's size field (for RF64, the size its ds64 chunk gives)
    std::uint32_t riffSize = 0;  // the size field of the RIFF or FORM header
    // Where the file's chunks end: the byte after the last whole chunk (the
    // file's size when chunks fill it). What follows is no chunk and no
    // sound, unless the sound's length is left open: zeros, as in a file a
    // recorder allocated ahead or a recovered one; or bytes the header does
    // not announce (`unannounced`).
    std::uint64_t chunksEnd = 0;
    // Bytes after the chunks that are neither zeros nor an ID3v1 tag at the
    // end of the file: sound a header that was not brought up to date leaves
    // out (a recorder stopped before its last update), or bytes appended.
    // 0 when there are none, or when the sound's length is left open.
    std::uint64_t unannounced = 0;
    // A file whose chunks follow one another only once damage is passed (an
    // odd-sized chunk without its padding byte; before the sound chunk, a
    // chunk whose id is no text): the file as libsndfile can read it, its
    // header, then its chunks with text ids, each padded (the sizes as
    // they are but the header's). Empty for a file without such damage.
    std::vector<Piece> repaired;

    // Left by writers that stream and never come back to the header: a WAV
    // data size of 0xFFFFFFFF, or of 0 when the RIFF size is open too (0 or
    // 0xFFFFFFFF) or does not match the file. A data size of 0 in a file
    // whose RIFF size is exact means no sound at all: what follows is other
    // chunks (tags).
    bool lengthOpen(std::uint64_t fileSize) const;
    // The RIFF size is neither open nor loose: the file ends where it says
    // (or one byte of padding later).
    bool riffExact(std::uint64_t fileSize) const;
    // The header announces more sound than the file holds.
    bool cutShort(std::uint64_t fileSize) const;
    // A WAV whose data size is 0 under an exact RIFF size: no sound.
    bool noSound(std::uint64_t fileSize) const;
};

// The sound chunk of a WAV (RIFF/WAVE, RF64, BW64 or Wave64) or AIFF(-C)
// file; kind None for other containers, or when the file has none. The
// chunk walks read by blocks and end at bytes that are no chunk header, and
// at a chunk that runs past the end of the file; they pass the damage that
// `repaired` tells of.
SoundChunk findSoundChunk(int fd, std::uint64_t fileSize);

// The bytes from `from` to the end of the file that are neither zeros (holes
// are skipped unread) nor an ID3v1 tag in the file's last 128 bytes: all of
// them from `from` on, once any one is not zero; 0 when none is.
std::uint64_t unannouncedBytes(int fd, std::uint64_t from, std::uint64_t fileSize);

// What an AU (Sun/NeXT) header says of its sound: where it starts and how
// many bytes it holds; nothing for other files, or when the size is left
// open (0xFFFFFFFF, as writers to a pipe leave it).
struct AuSound {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};
std::optional<AuSound> auSound(int fd);

// The ID3v2 tag that a WAV file's "id3 " chunk or an AIFF file's "ID3 "
// chunk holds (libsndfile leaves it aside), or nothing.
std::vector<unsigned char> readId3Chunk(int fd, std::uint64_t fileSize);

// The ID3v2 tag at the start of a file, or nothing.
std::vector<unsigned char> readLeadingId3(int fd);

// A NIST SPHERE header's sample count (its text header, which libsndfile
// does not hold against the file), or -1.
long long nistSampleCount(int fd);

// Whether an Ogg file ends as an Ogg stream ends: its last page carries the
// end-of-stream flag and is whole. A file cut short at a page's end does not
// end so; nor does one cut inside its last page, whose header still carries
// the flag (the decoder then drops that page, and the length it announces
// is that of the page before: the sound lost would go unnoticed).
bool oggStreamEnds(int fd, std::uint64_t fileSize);

// Whether an Ogg file holds streams one after the other (a chained file:
// files joined end to end, a radio recording): a page that begins a stream
// after pages of an earlier one. libsndfile reads only the first stream, so
// the rest of the sound would be lost. Walks the pages' headers from the
// start, as long as they follow one another.
bool oggChained(int fd, std::uint64_t fileSize);

// Whether a FLAC file holds a second FLAC stream after the first (files
// joined end to end): its marker and STREAMINFO block header, which the
// compressed frames are all but certain never to hold by chance. The
// decoder stops at the first stream's end, so the rest would be lost.
bool flacJoined(int fd, std::uint64_t fileSize);

// Where the frames of an MP3 start when libsndfile would not find them
// itself: behind more than one plain ID3v2 tag (several, one with a
// footer, an APEv2 tag, zeros after a tag) and followed by a second frame;
// nothing for other files.
std::optional<std::uint64_t> mp3FramesBehindTags(int fd);

// Whether an MP3 says how long it is: a first frame holding the frame count
// ("Xing" or "Info" with its frames flag, or "VBRI"), after the tags before
// its frames (leadingTagsEnd(), mp3frames.h).
// Without it libsndfile only guesses the length from the file's size.
// Returns the frames it announces, or nothing.
std::optional<std::uint32_t> mp3AnnouncedFrames(int fd);

// An MP3 whose frames break off before the frames it announces: a frame
// header damaged (bytes zeroed or changed over it), bytes inserted or lost
// between frames, the file cut. The decoder resynchronises beyond, without
// a word, and the sound there is lost. (Damage inside a frame's data, its
// header whole, shows in neither.)
struct Mp3Break {
    long whole = 0;              // frames one after the other from the first, the information frame included
    std::uint32_t announced = 0; // by the information frame
};
std::optional<Mp3Break> mp3FramesBreakOff(int fd);

// Whether an MP3 that announces its length holds frames beyond it: MP3 files
// joined end to end, the later ones after the first one's frames or after
// an ID3v2 tag of their own. The decoder stops at the announced length, so
// their sound would be lost.
bool mp3SoundBeyondAnnounced(int fd, std::uint64_t fileSize);

} // namespace enc
