// A sound file opened for reading with libsndfile.
//
// The file is opened by the encoder itself and handed to libsndfile as a
// descriptor, so a name is always a file (a file named "-" is not standard
// input) and the file that is checked is the file that is read. A WAV file
// whose header leaves the length of its sound open (sizes of 0 or
// 0xFFFFFFFF, as writers that stream leave them) is read to the end of the
// file, also beyond 4 GiB; a data size of 0 under an exact RIFF size is no
// sound. A file that holds less sound than its header announces is
// refused, whatever its container; one that holds more (sound after the
// chunks of a header that was not brought up to date) is read as far as its
// header announces, and says what it leaves out.
#pragma once

#include "cli/error.h"
#include "fileidentity.h"
#include "tags.h"
#include "uniquefd.h"

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enc {

struct FileView;

// libsndfile's handle of an open sound, owned.
struct SoundFileCloser {
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct SourceFormat {
    int channels = 0;
    int rate = 0;
    sf_count_t frames = 0;   // every frame of the file; 0 when not known (see lengthKnown)
    // The file says how long its sound is, so that reading fewer frames
    // means it is truncated. An MP3 without an information frame only
    // lets the length be guessed (`frames` is that guess), a FLAC or Ogg
    // file written as a stream may not tell it at all: such files are read
    // to their end.
    bool lengthKnown = true;
    int format = 0;          // libsndfile's container and sample format
    // Bytes the file holds beyond the sound its header announces, which are
    // not read (unannouncedBytes(), containerprobe.h), and the frames of
    // sound they would make at the file's format (-1 when its samples have
    // no fixed size).
    std::uint64_t unannouncedBytes = 0;
    sf_count_t unannouncedFrames = -1;
    std::vector<int> channelMap; // SF_CHANNEL_MAP_* per channel; empty when the file has none
};

class SoundSource {
public:
    // Opens `path`, which must be a regular file.
    static Result<std::unique_ptr<SoundSource>> open(const std::string& path);
    ~SoundSource();

    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    const SourceFormat& format() const { return format_; }
    // The file that was opened, as it was then.
    const FileIdentity& identity() const { return identity_; }
    // Its titles: LIST/INFO of a WAV file, the text chunks of an AIFF file,
    // and before them the ID3v2 tag that either may hold in a chunk.
    const SoundTags& tags() const { return tags_; }

    // Reads up to `frames` frames, interleaved, at full scale ±1.0 (floating-
    // point files as they are, beyond full scale included). Returns the
    // number of frames read; 0 at the end or on an error (see readStatus()).
    sf_count_t read(float* buffer, sf_count_t frames);

    // Whether the reads so far went well.
    Status readStatus() const;

private:
    SoundSource(UniqueFd fd, std::unique_ptr<FileView> view, SoundFile sound, SourceFormat format, SoundTags tags);

    // In the order they are needed: libsndfile's handle goes first, then
    // what it reads through, then the file.
    UniqueFd fd_;
    std::unique_ptr<FileView> view_; // what libsndfile is shown, when not the whole file
    SoundFile sound_;
    SourceFormat format_;
    FileIdentity identity_;
    SoundTags tags_;
};

// Why a file whose header announces `announced` frames but that gave only
// `read` is refused.
Error truncation(sf_count_t read, sf_count_t announced, int rate);

// What a file leaves out of its MP3 when it holds more than its header
// announces.
Error unannounced(const SourceFormat& format);

} // namespace enc
