// The sound taken to the MP3's rate before the encoder, by libsoxr, so that
// the encoder itself never resamples: a block then starts on a whole sample
// of what it encodes, wherever it starts.
#pragma once

#include "cli/error.h"

#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace enc {

struct SoxrCloser {
    void operator()(soxr* handle) const;
};

class Resampler {
public:
    // `channels` interleaved channels of full-scale 32-bit samples from
    // `fromRate` to `toRate`.
    static Result<std::unique_ptr<Resampler>> create(int fromRate, int toRate, int channels);

    // The length at the new rate of `frames` frames at the old one: what
    // the resampled sound holds, exactly.
    static std::int64_t lengthAt(std::int64_t frames, int fromRate, int toRate);

    // Appends to `out` what `frames` more frames of `in` give, as far as
    // the filter lets them out now (it holds back a little of the end).
    Status process(const int* in, long frames, std::vector<int>& out);
    // After the last frame: appends what the filter held back.
    Status flush(std::vector<int>& out);

private:
    Resampler(std::unique_ptr<soxr, SoxrCloser> handle, int fromRate, int toRate, int channels);
    Status run(const int* in, long frames, std::vector<int>& out);

    std::unique_ptr<soxr, SoxrCloser> handle_;
    int fromRate_;
    int toRate_;
    int channels_;
};

} // namespace enc
