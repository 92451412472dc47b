// The sound of a source as the MP3 encoder takes it, read once from start to
// end: folded to one or two channels of 32-bit samples, measured for the
// checks on the way (soundprofile.h), its length checked at the end.
#pragma once

#include "cli/error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enc {

class Downmix;
class SoundProfile;
class SoundSource;

class SoundReader {
public:
    SoundReader(SoundSource& source, const Downmix& downmix, SoundProfile& profile);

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

private:
    SoundSource& source_;
    const Downmix& downmix_;
    SoundProfile& profile_;
    int channels_;                  // of the folded samples
    std::int64_t read_ = 0;         // frames read so far
    std::vector<float> block_;      // as the source gives them
    std::vector<int> folded_;       // a block of them folded
    std::vector<int> kept_;         // folded frames from keptFrom_ to read_, for the next slice
    std::int64_t keptFrom_ = 0;
};

} // namespace enc
