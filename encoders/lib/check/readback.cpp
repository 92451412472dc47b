#include "readback.h"

#include "input/soundprofile.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace enc {
namespace {

// A decoder's own delay, in samples, on top of the encoder's; players that
// read the information frame make up for both.
constexpr long kDecoderDelay = 529;

Error decoderFailed(int code)
{
    return Error(Error::Kind::DecoderFailed).withCode(code);
}

// A decoder that cannot serve: none made (`decoder` null), or its error.
Error unavailable(const Decoder& decoder)
{
    return Error(Error::Kind::ReadBackUnavailable).withCode(decoder ? mpg123_errcode(decoder.get()) : 0);
}

// A decoder of `channels` channels at `rate` Hz, float samples, quiet.
Result<Decoder> newDecoder(int rate, int channels, long flags)
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });
    int err = MPG123_OK;
    Decoder mh(mpg123_new(nullptr, &err));
    if (!mh)
        return unavailable(mh);
    mpg123_param(mh.get(), MPG123_FLAGS, MPG123_QUIET | flags, 0.0);
    mpg123_format_none(mh.get());
    if (mpg123_format(mh.get(), rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return unavailable(mh);
    return mh;
}

// What a player that reads the information frame of the MP3 at `path`
// plays of a stream of `decoded` samples: the frames that frame announces,
// less the delay and padding it announces, and the decoder's delay. Sets
// `delay` to the delay announced (-1 when none is).
Result<long> playedSamples(const std::string& path, int rate, int channels, int frameSamples, long decoded, long& delay)
{
    Result<Decoder> made = newDecoder(rate, channels, MPG123_GAPLESS);
    if (!made)
        return made.error();
    const Decoder& mh = *made;
    if (mpg123_open(mh.get(), path.c_str()) != MPG123_OK)
        return unavailable(mh);
    const off_t frames = mpg123_framelength(mh.get());
    long padding = -1;
    delay = -1;
    if (frames < 0 || mpg123_getstate(mh.get(), MPG123_ENC_DELAY, &delay, nullptr) != MPG123_OK ||
        mpg123_getstate(mh.get(), MPG123_ENC_PADDING, &padding, nullptr) != MPG123_OK)
        return decoderFailed(mpg123_errcode(mh.get()));
    // Without a delay and padding (an information frame the decoder did not
    // take), a player plays every sample decoded.
    if (delay < 0 || padding < 0)
        return decoded;
    const long begin = delay + kDecoderDelay;
    const long end = static_cast<long>(frames) * frameSamples - padding + kDecoderDelay;
    return std::max(0L, std::min(decoded, end) - begin);
}

} // namespace

void DecoderCloser::operator()(mpg123_handle* decoder) const
{
    mpg123_close(decoder);
    mpg123_delete(decoder);
}

ReadBack::ReadBack(int rate, int channels, int encoderDelay, std::size_t infoBytes)
    : rate_(rate), channels_(channels), soundStart_(encoderDelay + kDecoderDelay), encoderDelay_(encoderDelay),
      skip_(infoBytes)
{
    // Every frame fed is one of sound: none is taken for an information
    // frame, and none is trimmed (the delay and padding are only known
    // once the information frame is).
    Result<Decoder> made = newDecoder(rate, channels, MPG123_IGNORE_INFOFRAME);
    if (!made) {
        failure_ = made.error();
        return;
    }
    mh_ = std::move(*made);
    if (mpg123_open_feed(mh_.get()) != MPG123_OK)
        failure_ = decoderFailed(mpg123_errcode(mh_.get()));
}

ReadBack::~ReadBack() = default;

void ReadBack::feed(const unsigned char* data, std::size_t size)
{
    const std::size_t skipped = std::min(skip_, size);
    skip_ -= skipped;
    if (size > skipped)
        decodeBytes(data + skipped, size - skipped);
}

void ReadBack::decodeBytes(const unsigned char* bytes, std::size_t size)
{
    if (!failure_)
        return;
    if (const int rc = mpg123_feed(mh_.get(), bytes, size); rc != MPG123_OK) {
        failure_ = decoderFailed(rc);
        return;
    }
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        std::size_t size = 0;
        const int rc = mpg123_decode_frame(mh_.get(), &frame, &audio, &size);
        if (size > 0)
            take(reinterpret_cast<const float*>(audio), static_cast<long>(size / sizeof(float)) / channels_);
        if (rc == MPG123_NEED_MORE)
            return;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            failure_ = decoderFailed(rc);
            return;
        }
    }
}

void ReadBack::take(const float* samples, long frames)
{
    // The samples before the sound are left out.
    const long before = std::clamp(soundStart_ - decoded_, 0L, frames);
    decoded_ += frames;
    samples += before * channels_;
    frames -= before;
    while (frames > 0) {
        const long n = std::min(frames, kCheckBlockSamples - inBlock_);
        // In eight lanes the compiler can run side by side: the lanes of
        // even samples are the left channel's, of odd ones the right's.
        const long count = n * channels_;
        float lanes[8] = {};
        long i = 0;
        for (; i + 8 <= count; i += 8) {
            for (int j = 0; j < 8; ++j)
                lanes[j] += samples[i + j] * samples[i + j];
        }
        for (; i < count; ++i)
            lanes[i % 8] += samples[i] * samples[i];
        for (int j = 0; j < 8; ++j)
            sum_[channels_ == 1 ? 0 : j % 2] += lanes[j];
        samples += n * channels_;
        frames -= n;
        if ((inBlock_ += n) == kCheckBlockSamples) {
            blocks_.push_back({sum_[0], sum_[1]});
            sum_[0] = sum_[1] = 0.0;
            inBlock_ = 0;
        }
    }
}

Status ReadBack::check(const std::string& path, const SoundProfile& sound, const Mp3Facts& facts)
{
    if (!failure_)
        return failure_;

    DecodedSound decoded;
    if (facts.infoFrame) {
        long delay = -1;
        const Result<long> played = playedSamples(path, rate_, channels_, facts.frameSamples, decoded_, delay);
        if (!played)
            return played.error();
        decoded.played = *played;
        // The sound was measured from where this delay puts it.
        if (delay >= 0 && delay != encoderDelay_)
            return Error(Error::Kind::DelayAnnounced).withCount(delay).withExpected(encoderDelay_);
    } else {
        // Players play the delays and the padding too.
        decoded.played = decoded_ - facts.encoderDelay - facts.encoderPadding;
    }
    // Only what is played is measured.
    decoded.blocks = std::move(blocks_);
    if (inBlock_ > 0)
        decoded.blocks.push_back({sum_[0], sum_[1]});
    const auto played = static_cast<std::size_t>(std::max(0L, (decoded.played + kCheckBlockSamples - 1) / kCheckBlockSamples));
    if (decoded.blocks.size() > played)
        decoded.blocks.resize(played);
    return checkDecoded(decoded, sound);
}

} // namespace enc
