// The MP3 decoded again (libmpg123) while it is written, for the check that
// comes before a source is deleted (verify.h): each stretch of frames is
// handed over as it is written and decoded by a thread that has nothing
// else to do at that moment (a worker between two blocks), so the decoding
// overlaps the encoding of the blocks after it instead of following the
// whole encoding. Only the figures the check needs are kept: the samples
// decoded and their energy per stretch of kCheckBlockSamples, never the
// sound itself.
//
// The information frame is only known once the encoding is over: its place
// at the start of the stream is not decoded, and the check reads the
// finished frame from the file, as a player does (the delay and padding it
// announces), to tell what a player plays of the frames decoded.
//
// Lock order: add() takes the read-back's own lock only, briefly, and may be
// called under a block sequencer's lock (its writer); decode() and check()
// take no other lock, and are called holding none.
#pragma once

#include "verify.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace enc {

class SoundProfile;

// A libmpg123 decoder's handle, owned.
struct DecoderCloser {
    void operator()(mpg123_handle_struct* decoder) const;
};
using Decoder = std::unique_ptr<mpg123_handle_struct, DecoderCloser>;

class ReadBack {
public:
    // For a stream of `channels` channels at `rate` Hz, whose sound starts
    // `encoderDelay` samples in, and whose first `infoBytes` bytes are the
    // place of the information frame.
    ReadBack(int rate, int channels, int encoderDelay, std::size_t infoBytes);
    ~ReadBack();

    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    // The next bytes of the stream, copied; they wait to be decoded.
    void add(const unsigned char* data, std::size_t size);
    // Decodes, in order, what waits, unless another thread is at it: then
    // returns at once, or waits while more than a few blocks' bytes wait
    // (so the memory in use stays the same whatever the length).
    void decode();

    // Once every byte is added: decodes the rest, reads the information
    // frame of the MP3 at `path` as players do, and checks the sound
    // decoded against `sound` (checkDecoded()).
    Status check(const std::string& path, const SoundProfile& sound, const Mp3Facts& facts);

private:
    void decodeBytes(const std::vector<unsigned char>& bytes);
    void take(const float* samples, long frames);

    // Only the thread that decodes touches these.
    Decoder mh_;
    Status failure_;               // the first failure of the decoder
    const int rate_;
    const int channels_;
    const long soundStart_;        // decoded samples before the sound: the encoder's delay and the decoder's
    const int encoderDelay_;
    long decoded_ = 0;             // samples per channel decoded, from the first frame of sound on
    long inBlock_ = 0;
    double sum_[2] = {0.0, 0.0};
    std::vector<std::array<double, 2>> blocks_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<unsigned char>> waiting_; // added, not yet decoded
    std::size_t waitingBytes_ = 0;
    std::size_t skip_;             // bytes of the information frame's place still to leave out
    bool decoding_ = false;        // a thread decodes
};

} // namespace enc
