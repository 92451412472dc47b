// The MP3 decoded again (libmpg123) while it is written, for the check that
// comes before a source is deleted (verify.h): the bytes are fed to a
// decoder as they are written, by the thread that writes them (a block
// pipeline's writer, while the workers encode the blocks after them; the
// thread that encodes a whole sound), so the decoding overlaps the encoding
// instead of following it. Only the figures the check needs are kept: the
// samples decoded and their energy per stretch of kCheckBlockSamples, never
// the sound itself.
//
// The information frame is only known once the encoding is over: its place
// at the start of the stream is not decoded, and the check reads the
// finished frame from the file, as a player does (the delay and padding it
// announces), to tell what a player plays of the frames decoded.
//
// One thread at a time: the one that writes feeds it, and the one that
// finishes the file checks it once every byte is fed.
#pragma once

#include "verify.h"

#include <array>
#include <cstddef>
#include <memory>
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

    // Decodes the next bytes of the stream.
    void feed(const unsigned char* data, std::size_t size);

    // Once every byte is fed: reads the information
    // frame of the MP3 at `path` as players do, and checks the sound
    // decoded against `sound` (checkDecoded()).
    Status check(const std::string& path, const SoundProfile& sound, const Mp3Facts& facts);

private:
    void decodeBytes(const unsigned char* bytes, std::size_t size);
    void take(const float* samples, long frames);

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
    std::size_t skip_;             // bytes of the information frame's place still to leave out
};

} // namespace enc
