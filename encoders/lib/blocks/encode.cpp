#include "encode.h"

#include "blockheads.h"
#include "blockpipeline.h"
#include "check/readback.h"
#include "check/verify.h"
#include "cli/messages.h"
#include "input/downmix.h"
#include "input/resampler.h"
#include "input/soundprofile.h"
#include "input/soundreader.h"
#include "input/source.h"
#include "mp3/lameencoder.h"
#include "mp3/mp3frames.h"
#include "mp3/mp3headwriter.h"
#include "output/safeoutput.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace enc {
namespace {

// Frames encoded at a time when the sound is encoded whole.
constexpr long kChunkFrames = 8192;

// The settings of every encoder of a file: the one that starts the stream
// also carries its tags. The sound reaches them at the MP3's rate.
LameEncoder::Settings lameSettings(const EncodeSettings& settings, const Downmix& downmix, int rate)
{
    LameEncoder::Settings s;
    s.channels = downmix.outputChannels();
    s.inputRate = rate;
    s.outputRate = rate;
    s.kbps = settings.kbps;
    s.quality = settings.quality;
    s.mono = settings.mono;
    s.crc = settings.crc;
    return s;
}

} // namespace

FileEncoding::FileEncoding(const EncodeSettings& settings, Check check)
    : settings_(settings), check_(check), joined_(std::make_unique<JoinedStream>())
{
}

FileEncoding::~FileEncoding() = default;

Result<std::unique_ptr<FileEncoding>> FileEncoding::open(const std::string& input, const std::string& output,
                                                         const EncodeSettings& settings, Check check, unsigned threads,
                                                         std::function<void()> wake)
{
    try {
        return openFile(input, output, settings, check, threads, std::move(wake));
    } catch (...) {
        return errorFrom(std::current_exception());
    }
}

Result<std::unique_ptr<FileEncoding>> FileEncoding::openFile(const std::string& input, const std::string& output,
                                                             const EncodeSettings& settings, Check check,
                                                             unsigned threads, std::function<void()> wake)
{
    std::unique_ptr<FileEncoding> f(new FileEncoding(settings, check));
    Result<std::unique_ptr<SoundSource>> source = SoundSource::open(input);
    if (!source)
        return source.error();
    f->source_ = std::move(*source);
    const SourceFormat& format = f->source_->format();
    if (format.lengthKnown && format.frames <= 0)
        return Error(Error::Kind::NoSound);

    f->downmix_ = std::make_unique<Downmix>(format.channels, format.channelMap);
    // The library's own rate for the source; the sound is taken there
    // before the encoders, so that every block starts on a whole sample.
    LameEncoder::Settings asked = lameSettings(settings, *f->downmix_, format.rate);
    asked.outputRate = 0;
    Result<int> rate = LameEncoder::outputRateFor(asked);
    if (!rate)
        return rate.error();
    std::unique_ptr<Resampler> resampler;
    if (*rate != format.rate) {
        Result<std::unique_ptr<Resampler>> made = Resampler::create(format.rate, *rate, f->downmix_->outputChannels());
        if (!made)
            return made.error();
        resampler = std::move(*made);
    }
    LameEncoder::Settings first = lameSettings(settings, *f->downmix_, *rate);
    if (settings.quality) {
        // In VBR a rate named changes the library's other choices (its
        // low-pass filter among them): left to it where it keeps the rate of
        // the sound it gets; named, with the filter it chose for the source,
        // where it would lower it again.
        LameEncoder::Settings own = first;
        own.outputRate = 0;
        const Result<int> kept = LameEncoder::outputRateFor(own);
        if (kept && *kept == *rate)
            first.outputRate = 0;
        else
            first.lowpass = LameEncoder::lowpassFor(asked);
    }
    f->blockSettings_ = first;
    first.tags = f->source_->tags();
    Result<std::unique_ptr<LameEncoder>> lame = LameEncoder::create(first);
    if (!lame)
        return lame.error();
    f->lame_ = std::move(*lame);
    f->profile_ = std::make_unique<SoundProfile>(format.channels, f->downmix_->outputChannels(),
                                                 f->lame_->outputChannels(), format.rate, *rate);
    f->reader_ = std::make_unique<SoundReader>(*f->source_, *f->downmix_, *f->profile_, std::move(resampler));
    // Blocks need the length of the sound before it is read.
    if (threads > 1 && format.lengthKnown) {
        const std::int64_t frames = Resampler::lengthAt(format.frames, format.rate, *rate);
        std::vector<Block> blocks =
            planBlocks(frames, f->lame_->frameSamples(), threads, f->lame_->paddingPeriod(), settings.kbps);
        if (blocks.size() > 1)
            f->blocks_ = std::move(blocks);
    }
    f->heads_ = std::make_unique<BlockHeads>(f->blocks_.size());
    Result<std::unique_ptr<SafeOutput>> out = SafeOutput::create(output);
    if (!out)
        return out.error();
    f->out_ = std::move(*out);
    if (check == Check::Decode) {
        f->readBack_ = std::make_unique<ReadBack>(f->lame_->outputRate(), f->lame_->outputChannels(),
                                                  f->lame_->encoderDelay(), f->lame_->reservedInfoBytes());
    }
    f->joined_->bytes = f->lame_->infoFramePlace().size();
    f->joined_->kbps = f->lame_->variable() ? 0 : settings.kbps;
    if (Status started = writeStreamStart(*f->lame_, *f->out_, f->audioStart_); !started)
        return started.error();
    if (!f->blocks_.empty()) {
        FileEncoding* file = f.get();
        BlockPipeline::Stages stages;
        stages.read = [file](std::size_t k, std::vector<int>& pcm, Block& plan) { return file->readBlock(k, pcm, plan); };
        stages.encode = [file](std::size_t k, const Block& plan, const std::vector<int>& pcm, const FramesRead& framesRead) {
            return file->encodeBlock(k, plan, pcm, framesRead);
        };
        stages.join = joinEncodedBlocks;
        stages.write = [file](std::size_t k, const EncodedBlock& block) { return file->writeBlock(k, block); };
        f->pipeline_ = std::make_unique<BlockPipeline>(f->blocks_.size(), threads, std::move(stages), std::move(wake));
        try {
            f->pipeline_->start();
        } catch (const std::system_error&) {
            // No thread to spare for the writer: the sound is encoded whole,
            // on one thread, as with ENCODEUR_THREADS=1.
            f->pipeline_.reset();
            f->blocks_.clear();
        }
    }
    return f;
}

std::size_t FileEncoding::units() const
{
    return pipeline_ ? pipeline_->units() : 1;
}

bool FileEncoding::mayBegin(std::size_t k) const
{
    return !pipeline_ || pipeline_->mayBegin(k);
}

bool FileEncoding::run(std::size_t k, const FramesRead& framesRead)
{
    // The progress counts frames of the source: those of the MP3's rate
    // taken back to its own.
    const int mp3Rate = lame_->outputRate(), sourceRate = source_->format().rate;
    FramesRead told = framesRead;
    if (framesRead && mp3Rate != sourceRate) {
        told = [this, &framesRead, mp3Rate, sourceRate](long frames) {
            const std::int64_t before = encodedFrames_.fetch_add(frames);
            framesRead(static_cast<long>(Resampler::lengthAt(before + frames, mp3Rate, sourceRate) -
                                         Resampler::lengthAt(before, mp3Rate, sourceRate)));
        };
    }
    if (pipeline_)
        return pipeline_->run(k, told);
    try {
        whole_ = encodeWhole(told);
    } catch (...) {
        // Out of memory, most likely: the file fails, the run goes on.
        whole_ = errorFrom(std::current_exception());
    }
    return true;
}

Status FileEncoding::encodeWhole(const FramesRead& framesRead)
{
    std::vector<int> pcm(static_cast<std::size_t>(kChunkFrames * downmix_->outputChannels()));
    const LameEncoder::Sink sink = [&](const unsigned char* data, std::size_t size) {
        if (Status written = out_->append(data, size); !written)
            return written;
        if (readBack_)
            readBack_->feed(data, size);
        return Status();
    };
    long got;
    while ((got = reader_->read(pcm.data(), kChunkFrames)) > 0) {
        if (Status encoded = lame_->encode(pcm.data(), got, sink); !encoded)
            return encoded;
        if (framesRead)
            framesRead(got);
    }
    if (Status ended = reader_->end(); !ended)
        return ended;
    return lame_->flush(sink);
}

Status FileEncoding::readBlock(std::size_t k, std::vector<int>& pcm, Block& plan)
{
    const Block& block = blocks_[k];
    // The sound the next block may start from stays for its slice.
    const std::int64_t keepFrom = block.last ? block.readTo : blocks_[k + 1].mayReadFrom;
    if (Status read = reader_->slice(block.readFrom, block.readTo, keepFrom, pcm); !read)
        return read;
    if (block.last) {
        if (Status ended = reader_->end(); !ended)
            return ended;
    } else {
        // The join at its end, placed from its sound, sets the next block's start.
        placeJoin(blocks_, k, pcm, downmix_->outputChannels(), lame_->frameSamples());
    }
    plan = block;
    return {};
}

Result<EncodedBlock> FileEncoding::encodeBlock(std::size_t k, const Block& block, const std::vector<int>& pcm,
                                               const FramesRead& framesRead)
{
    // The first block is the stream's start: the file's own encoder, which
    // reserved the information frame. The others have one of their own.
    std::unique_ptr<LameEncoder> own;
    LameEncoder* lame = lame_.get();
    if (k > 0) {
        Result<std::unique_ptr<LameEncoder>> made = LameEncoder::create(blockSettings_);
        if (!made)
            return made.error();
        own = std::move(*made);
        lame = own.get();
    }
    EncodedBlock encoded;
    // Room for the frames at the bitrate (in VBR, at the most).
    constexpr int kMostKbps = 320;
    const int kbps = lame->variable() ? kMostKbps : settings_.kbps;
    const std::int64_t frameBytes = lame->frameSamples() / 8 * kbps * 1000 / lame->outputRate() + 1;
    encoded.bytes.reserve(static_cast<std::size_t>(((block.readTo - block.readFrom) / lame->frameSamples() + 2) * frameBytes));
    // Its first frames are published as they come, as far as the block
    // before it may make them too, and a frame more for the one the library
    // still holds.
    const long published = k > 0 ? kOverlapFrames + overrunFrames(settings_.kbps, lame->frameSamples()) + 1 : 0;
    const LameEncoder::Sink keep = [&](const unsigned char* data, std::size_t size) {
        encoded.bytes.insert(encoded.bytes.end(), data, data + size);
        if (k > 0 && lame->frameCount() - block.warmUp <= published)
            heads_->add(k, data, size);
        return Status();
    };
    // Its frames past its end, from this one on in its stream (the first
    // block's stream starts with the information frame the library
    // reserved), against the next block's first frames as far as published.
    const long ownFrames = (block.end - block.first) + (k == 0 && lame->reservedInfoBytes() > 0 ? 1 : 0);
    std::vector<unsigned char> next;
    const auto meetsNext = [&] {
        heads_->copy(k + 1, next);
        return blocksMeet(encoded.bytes, ownFrames, next);
    };
    if (Status made = enc::encodeBlock(*lame, block, pcm, keep, framesRead, meetsNext); !made)
        return made.error();
    if (!block.last)
        heads_->drop(k + 1);
    encoded.frames = lame->frameCount() - block.warmUp;
    encoded.padding = lame->encoderPadding();
    encoded.beyond = block.last ? 0 : encoded.frames - (block.end - block.first);
    if (!block.last && (encoded.beyond < kMeetFrames || encoded.beyond > kOverlapFrames + block.overrun))
        return Error(Error::Kind::BlockFrames).withCount(encoded.frames).withExpected(block.end - block.first);
    return encoded;
}

Status FileEncoding::writeBlock(std::size_t k, const EncodedBlock& block)
{
    // The music's CRC leaves out the information frame the library
    // reserved at the start of the first block.
    const std::size_t skip = k == 0 ? std::min(lame_->reservedInfoBytes(), block.bytes.size()) : 0;
    joined_->musicCrc = crc16(joined_->musicCrc, block.bytes.data() + skip, block.bytes.size() - skip);
    // The seek table weighs each frame of sound by its bitrate.
    for (std::size_t at = skip; at + 4 <= block.bytes.size();) {
        const auto header = readFrameHeader(block.bytes.data() + at);
        if (!header)
            break;
        joined_->seek.add(header->kbps);
        at += header->bytes;
    }
    joined_->bytes += block.bytes.size();
    joined_->frames += block.frames;
    joined_->padding = block.padding;
    if (Status written = out_->append(block.bytes.data(), block.bytes.size()); !written)
        return written;
    // Decoded again here, while the workers encode the blocks after it.
    if (readBack_)
        readBack_->feed(block.bytes.data(), block.bytes.size());
    return {};
}

FileOutcome FileEncoding::finish()
{
    try {
        return finishFile();
    } catch (...) {
        return FileOutcome::failed(errorFrom(std::current_exception()));
    }
}

FileOutcome FileEncoding::finishFile()
{
    if (Status failed = pipeline_ ? pipeline_->finish() : whole_; !failed)
        return FileOutcome::failed(failed);
    FileOutcome done;
    done.source = source_->identity();
    const int channels = source_->format().channels;
    const auto silence = [&](Error::Kind kind, double from) {
        return Error(kind).withCode(settings_.mono ? 1 : 0).withCount(channels).withSeconds(from);
    };
    if (const Silenced silenced = silencedSegments(*profile_); silenced.throughout())
        return FileOutcome::failed(silence(Error::Kind::SilentMp3, 0));
    else if (!silenced.at.empty())
        done.warnings.push_back(silence(Error::Kind::SilentInParts, silenced.at.front()));

    std::vector<unsigned char> info = lame_->infoFrame();
    Mp3Facts facts = mp3Facts(*lame_, audioStart_);
    if (!blocks_.empty()) {
        joined_->delay = lame_->encoderDelay();
        facts.frames = joined_->frames + (facts.infoFrame ? 1 : 0);
        facts.encoderPadding = joined_->padding;
        if (!info.empty()) {
            info = joinedInfoFrame(info, *joined_);
            if (info.empty())
                return FileOutcome::failed(Error(Error::Kind::InfoFrameUnexpected));
        }
    }
    if (Status written = writeInfoFrame(info, *out_, audioStart_); !written)
        return FileOutcome::failed(written);

    // A damaged file is no MP3, with or without the read-back; the
    // read-back only decides whether the MP3 may stand in for its source.
    if (Status frames = checkFrames(out_->descriptor(), *profile_, facts); !frames)
        return FileOutcome::failed(frames);
    if (readBack_) {
        if (Status decoded = readBack_->check(out_->temporaryPath(), *profile_, facts); !decoded)
            done.keepSource = decoded.error();
    }
    // What the header leaves out is not in the MP3: the source cannot go.
    if (source_->format().unannouncedBytes > 0) {
        if (check_ == Check::Decode)
            done.keepSource = unannounced(source_->format());
        else
            done.warnings.push_back(unannounced(source_->format()));
    }
    // Nor is sound beyond full scale (a floating-point file): it is clipped.
    if (const std::int64_t clipped = reader_->clipped(); clipped > 0) {
        const Error beyond = Error(Error::Kind::Clipped).withCount(clipped);
        if (check_ == Check::Decode)
            done.keepSource = beyond;
        else
            done.warnings.push_back(beyond);
    }

    if (Status placed = out_->commit(); !placed)
        return FileOutcome::failed(placed);
    return done;
}

} // namespace enc
