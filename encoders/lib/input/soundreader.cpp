#include "soundreader.h"

#include "downmix.h"
#include "resampler.h"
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

SoundReader::SoundReader(SoundSource& source, const Downmix& downmix, SoundProfile& profile,
                         std::unique_ptr<Resampler> resampler)
    : source_(source), downmix_(downmix), profile_(profile), channels_(downmix.outputChannels()),
      block_(static_cast<std::size_t>(chunkFrames(source.format().channels) * source.format().channels)),
      folded_(static_cast<std::size_t>(chunkFrames(source.format().channels) * channels_)),
      resampler_(std::move(resampler))
{
    if (resampler_)
        toResample_.resize(folded_.size());
}

SoundReader::~SoundReader() = default;

long SoundReader::readSource(int* pcm, long frames)
{
    const long wanted = std::min(frames, chunkFrames(source_.format().channels));
    const long got = wanted > 0 ? static_cast<long>(source_.read(block_.data(), wanted)) : 0;
    if (got <= 0)
        return 0;
    if (const long beyond = downmix_.apply(block_.data(), got, pcm); beyond > 0)
        clipped_ += beyond;
    profile_.add(block_.data(), pcm, got);
    sourceRead_ += got;
    return got;
}

long SoundReader::read(int* pcm, long frames)
{
    if (!resampler_) {
        const long got = readSource(pcm, frames);
        read_ += got;
        return got;
    }
    while (pendingAt_ == pending_.size() && !flushed_) {
        if (resampled_ = resampleMore(); !resampled_)
            return 0;
    }
    const long got = std::min(frames, static_cast<long>(pending_.size() - pendingAt_) / channels_);
    std::copy_n(pending_.begin() + static_cast<long>(pendingAt_), got * channels_, pcm);
    pendingAt_ += static_cast<std::size_t>(got * channels_);
    read_ += got;
    return got;
}

Status SoundReader::resampleMore()
{
    pending_.clear();
    pendingAt_ = 0;
    const long got = readSource(toResample_.data(), chunkFrames(source_.format().channels));
    if (Status made = got > 0 ? resampler_->process(toResample_.data(), got, pending_) : resampler_->flush(pending_); !made)
        return made;
    flushed_ = got == 0;
    // Exactly the source's length at the MP3's rate: the filter's tail
    // beyond it left out, a sample it rounds away made up with silence.
    const SourceFormat& format = source_.format();
    const int from = format.rate, to = profile_.outputRate();
    const std::int64_t whole = flushed_ || !format.lengthKnown ? Resampler::lengthAt(sourceRead_, from, to)
                                                               : Resampler::lengthAt(format.frames, from, to);
    const std::int64_t made = read_ + static_cast<std::int64_t>(pending_.size()) / channels_;
    if (made > whole || flushed_)
        pending_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, whole - read_) * channels_), 0);
    return {};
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
    if (!resampled_)
        return resampled_;
    // Sound beyond the announced length counts too.
    for (sf_count_t got; (got = source_.read(block_.data(), chunkFrames(source_.format().channels))) > 0;)
        sourceRead_ += got;
    const SourceFormat& format = source_.format();
    if (format.lengthKnown && sourceRead_ != format.frames)
        return truncation(sourceRead_, format.frames, format.rate);
    if (sourceRead_ == 0)
        return Error(Error::Kind::NoSound);
    return {};
}

} // namespace enc
