#include "resampler.h"

#include <soxr.h>

#include <cmath>

namespace enc {

void SoxrCloser::operator()(soxr* handle) const
{
    soxr_delete(handle);
}

Result<std::unique_ptr<Resampler>> Resampler::create(int fromRate, int toRate, int channels)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
    // High quality (a 20-bit noise floor, linear phase): far below what an
    // MP3 keeps, and the pass band (91 % of the lower rate) beyond every
    // low-pass filter of the encoder. One thread: the run's threads are busy.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, SoxrCloser> handle(
        soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime));
    if (!handle || error)
        return Error(Error::Kind::ResamplerFailed);
    return std::unique_ptr<Resampler>(new Resampler(std::move(handle), fromRate, toRate, channels));
}

Resampler::Resampler(std::unique_ptr<soxr, SoxrCloser> handle, int fromRate, int toRate, int channels)
    : handle_(std::move(handle)), fromRate_(fromRate), toRate_(toRate), channels_(channels)
{
}

std::int64_t Resampler::lengthAt(std::int64_t frames, int fromRate, int toRate)
{
    return std::llround(static_cast<double>(frames) * toRate / fromRate);
}

Status Resampler::process(const int* in, long frames, std::vector<int>& out)
{
    return frames > 0 ? run(in, frames, out) : Status();
}

Status Resampler::flush(std::vector<int>& out)
{
    return run(nullptr, 0, out);
}

// Feeds `frames` frames (none: the end) until the resampler has taken them
// all and, at the end, given out everything it holds.
Status Resampler::run(const int* in, long frames, std::vector<int>& out)
{
    const auto room = static_cast<std::size_t>(lengthAt(frames, fromRate_, toRate_) + 1024);
    std::size_t taken = 0;
    for (;;) {
        const std::size_t had = out.size();
        out.resize(had + room * static_cast<std::size_t>(channels_));
        std::size_t used = 0, made = 0;
        const int* from = in ? in + taken * static_cast<std::size_t>(channels_) : nullptr;
        const soxr_error_t error = soxr_process(handle_.get(), from, in ? static_cast<std::size_t>(frames) - taken : 0,
                                                &used, out.data() + had, room, &made);
        out.resize(had + made * static_cast<std::size_t>(channels_));
        if (error)
            return Error(Error::Kind::ResamplerFailed);
        taken += used;
        // Fed: once all is taken and the room was enough. At the end: once
        // nothing more comes out.
        if (in ? taken == static_cast<std::size_t>(frames) && made < room : made == 0)
            return {};
        if (in && used == 0 && made == 0)
            return Error(Error::Kind::ResamplerFailed);
    }
}

} // namespace enc
