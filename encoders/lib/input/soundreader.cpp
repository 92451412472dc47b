#include "soundreader.h"

#include "downmix.h"
#include "soundprofile.h"
#include "source.h"

#include <algorithm>

namespace enc {
namespace {

// Frames read at a time: 8192, fewer for files with many channels, so that
// a read stays under 256 kB of samples whatever the file.
long chunkFrames(int channels)
{
    return std::clamp(65536L / channels, 256L, 8192L);
}

} // namespace

SoundReader::SoundReader(SoundSource& source, const Downmix& downmix, SoundProfile& profile)
    : source_(source), downmix_(downmix), profile_(profile), channels_(downmix.outputChannels()),
      block_(static_cast<std::size_t>(chunkFrames(source.format().channels) * source.format().channels)),
      folded_(static_cast<std::size_t>(chunkFrames(source.format().channels) * channels_))
{
}

long SoundReader::read(int* pcm, long frames)
{
    const long wanted = std::min(frames, chunkFrames(source_.format().channels));
    const long got = wanted > 0 ? static_cast<long>(source_.read(block_.data(), wanted)) : 0;
    if (got <= 0)
        return 0;
    downmix_.apply(block_.data(), got, pcm);
    profile_.add(block_.data(), pcm, got);
    read_ += got;
    return got;
}

Status SoundReader::slice(std::int64_t from, std::int64_t to, std::int64_t keepFrom, std::vector<int>& pcm)
{
    if (from < keptFrom_ || to < from)
        return Error(Error::Kind::SlicesOutOfOrder);
    // What was kept from `from` on, then what follows, read now (whatever
    // lies between what was read and `from` is read and left aside).
    const std::int64_t keptEnd = keptFrom_ + static_cast<std::int64_t>(kept_.size()) / channels_;
    pcm.clear();
    if (from < keptEnd)
        pcm.assign(kept_.begin() + (from - keptFrom_) * channels_, kept_.end());
    while (read_ < to) {
        const std::int64_t at = read_;
        const long got = read(folded_.data(), static_cast<long>(std::min<std::int64_t>(to - read_, chunkFrames(source_.format().channels))));
        if (got == 0) {
            if (Status ended = end(); !ended)
                return ended;
            return Error(Error::Kind::EndedEarly);
        }
        const std::int64_t skip = std::clamp<std::int64_t>(from - at, 0, got);
        pcm.insert(pcm.end(), folded_.begin() + skip * channels_, folded_.begin() + got * channels_);
    }
    // The end of this slice stays for the next one.
    const std::int64_t keep = std::clamp(keepFrom, from, to);
    kept_.assign(pcm.begin() + (keep - from) * channels_, pcm.end());
    keptFrom_ = keep;
    return {};
}

Status SoundReader::end()
{
    profile_.finish();
    if (Status read = source_.readStatus(); !read)
        return read;
    // Sound beyond the announced length counts too.
    for (sf_count_t got; (got = source_.read(block_.data(), chunkFrames(source_.format().channels))) > 0;)
        read_ += got;
    const SourceFormat& format = source_.format();
    if (format.lengthKnown && read_ != format.frames)
        return truncation(read_, format.frames, format.rate);
    if (read_ == 0)
        return Error(Error::Kind::NoSound);
    return {};
}

} // namespace enc
