// Why something of the encoder module failed, as a value: every function
// that can fail returns one (a Status, or a Result that holds what it made),
// up to where a message is made for the user (describe(), messages.h),
// which alone turns it into French.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace enc {

struct Error {
    enum class Kind {
        // The source (`code`: the system's error number, or libsndfile's
        // with its own words in `text`).
        SourceUnopened,       // open() refused
        SourceNotRegular,     // a folder, a FIFO, a device
        SourceUnreadable,     // the system could not read it
        SoundUnrecognised,    // libsndfile refused it
        SoundUnreadable,      // libsndfile's read failed
        NoSound,              // no sound at all
        UnsupportedFormat,    // no channel, no rate
        LengthOpen,           // a header that leaves the length open, with more than libsndfile counts
        CutShort,             // less sound than its header announces, by its chunks or libsndfile's notes
        CutShortBy,           // `count` frames read of the `expected` announced, at `rate`
        ChunksBroken,         // the chunks of a `text` container break off at byte `count`, before the sound
        OggCut,               // the end of its Ogg stream is missing
        OggChained,           // several Ogg streams one after the other
        FlacJoined,           // several FLAC streams end to end
        Mp3Broken,            // its frames break off after `count` of the `expected` announced
        Mp3Beyond,            // more frames than the first one announces
        Clipped,              // `count` samples beyond full scale, clipped in the MP3
        Unannounced,          // `count` bytes beyond the sound announced; `expected` frames at `rate` (-1: not known)
        SlicesOutOfOrder,     // the blocks asked for their sound out of order
        EndedEarly,           // the sound ended before a block's end
        ResamplerFailed,      // libsoxr refused the rates or failed
        // The encoder (`code`: libmp3lame's return code).
        RateTooLow,           // `rate` Hz
        EncoderFailed,        // an encoding call failed
        SettingsRefused,      // `count` kbit/s at `rate` Hz (0: no figures)
        InfoFrameImpossible,  // no frame holds the information frame
        BlockShortOfSound,    // a block's encoder ran out of sound
        BlockFrames,          // a block made `count` frames for its `expected` own and those of the next it may make
        JoinFailed,           // two blocks could not be joined
        InfoFrameUnexpected,  // the first block's information frame is not one
        SilentMp3,            // the MP3 would be silent; `count` channels, `code` 1 when mixed to mono
        SilentInParts,        // the same, in parts from `seconds` on (a warning)
        // The MP3 and its folder (`code`: the system's error number).
        WriteFailed,
        TemporaryUncreatable, // in the folder `text`
        PermissionsUnset,
        FileUnsynced,
        FolderUnsynced,
        NotPlaced,            // the rename into place failed
        OutputIsFolder,       // the output `text` is a folder
        OutputNotRegular,     // the output `text` is a FIFO, a device…
        FolderUnmade,         // mkdir of `text` failed
        FolderNotFolder,      // `text` exists and is no folder
        FolderDanglingLink,   // `text` is a link that leads nowhere
        FolderInaccessible,   // `text` cannot be reached
        // The checks of the MP3 before it is put in place.
        Id3Changed,           // its ID3v2 tag is not the one written
        BytesOutsideFrames,   // after `count` frames
        FrameCount,           // `count` frames instead of `expected`
        SampleCount,          // `count` samples instead of `expected`
        Duration,             // a player plays `count` samples instead of `expected`
        SilentWhereSoundIs,   // silent from `seconds` where the sound handed over is not; `code` -1, or the channel
        SilentWhereSourceIs,  // silent from `seconds` where a channel of the source is not
        DecoderFailed,        // libmpg123's error `code`
        ReadBackUnavailable,  // no decoder (`code` 0), or its error `code`
        DelayAnnounced,       // the MP3 announces a delay of `count` samples instead of `expected`
        // The source once encoded (-delete).
        SourceGone,
        SourceReplaced,
        SourceChanged,
        SourceUndeletable,    // unlink() refused
        // The run itself.
        OutOfMemory,
        ResourceRefused,      // the system refused a thread or another resource
        Internal,             // an exception of another kind
    };

    Kind kind = Kind::Internal;
    int code = 0;
    std::int64_t count = 0;
    std::int64_t expected = 0;
    int rate = 0;
    double seconds = 0;
    std::string text;

    Error() = default;
    explicit Error(Kind what) : kind(what) {}
    // The system's error number `err`, for the kinds that carry one.
    static Error fromErrno(Kind kind, int err, std::string text = {})
    {
        return Error(kind).withCode(err).withText(std::move(text));
    }

    Error& withCode(int value) { return set(code, value); }
    Error& withCount(std::int64_t value) { return set(count, value); }
    Error& withExpected(std::int64_t value) { return set(expected, value); }
    Error& withRate(int value) { return set(rate, value); }
    Error& withSeconds(double value) { return set(seconds, value); }
    Error& withText(std::string value) { return set(text, std::move(value)); }

private:
    template <class Field, class Value>
    Error& set(Field& field, Value&& value)
    {
        field = std::forward<Value>(value);
        return *this;
    }
};

// What a function that can fail made, or why it failed.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const Error& error() const { return *error_; }

private:
    std::optional<T> value_;
    std::optional<Error> error_;
};

// Whether a function that makes nothing failed, and why.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace enc
