// The sound of a source as the MP3 encoder takes it, read once from start to
// end: folded to one or two channels of 32-bit samples, measured for the
// checks on the way (soundprofile.h), taken to the MP3's rate where it
// differs (resampler.h), its length checked at the end.
#pragma once

#include "cli/error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enc {

class Downmix;
class Resampler;
class SoundProfile;
class SoundSource;

class SoundReader {
public:
    // With `resampler`, frames are counted at its rate from read() on, and
    // the sound holds Resampler::lengthAt() of the source's.
    SoundReader(SoundSource& source, const Downmix& downmix, SoundProfile& profile,
                std::unique_ptr<Resampler> resampler = nullptr);
    ~SoundReader();

    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // The next frames in order: up to `frames` interleaved frames into `pcm`.
    // Returns how many; 0 at the end of the sound or on an error (see end()).
    long read(int* pcm, long frames);

    // Frames [from, to) of the sound, interleaved, into `pcm` (whose memory
    // is used again). Slices come in order and may overlap: the frames from
    // `keepFrom` on are kept for the next slice, which starts there or later.
    // Fails when the sound ends before `to` or cannot be read.
    Status slice(std::int64_t from, std::int64_t to, std::int64_t keepFrom, std::vector<int>& pcm);

    // After the last frame: whether the sound read is the whole sound the
    // source announces (not when a read failed, when a file that tells its
    // length gave fewer or more frames, when there was no sound at all).
    Status end();
    // Samples beyond full scale read so far, clipped in what was handed on.
    std::int64_t clipped() const { return clipped_; }

private:
    // The next frames of the source, folded, into `pcm`; how many.
    long readSource(int* pcm, long frames);
    // The next frames at the MP3's rate into pending_; false at the end.
    Status resampleMore();

    SoundSource& source_;
    const Downmix& downmix_;
    SoundProfile& profile_;
    int channels_;                  // of the folded samples
    std::int64_t read_ = 0;         // frames read so far (at the MP3's rate)
    std::int64_t sourceRead_ = 0;   // frames of the source read so far
    std::atomic<std::int64_t> clipped_{0}; // read by the file's writer at its end
    std::vector<float> block_;      // as the source gives them
    std::vector<int> folded_;       // a block of them folded
    std::vector<int> kept_;         // folded frames from keptFrom_ to read_, for the next slice
    std::int64_t keptFrom_ = 0;
    std::unique_ptr<Resampler> resampler_;
    std::vector<int> toResample_;   // a block of the source folded, on its way to the resampler
    std::vector<int> pending_;      // resampled frames not yet read, from pendingAt_ on
    std::size_t pendingAt_ = 0;
    bool flushed_ = false;          // the resampler has given out all it holds
    Status resampled_;              // how the resampler fared
};

} // namespace enc
