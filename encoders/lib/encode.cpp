/*
 * Turns one sound file into one MP3: open() builds the chain of reader, encoder and temporary
 * output, encode() runs once for each unit, and finish() completes, checks and commits the file.
 * Sound encoded whole goes straight from the encoder to the output. In blocks, each thread reads
 * when its turn comes, encodes into memory and hands the bytes to the sequencer, which calls
 * write() back. Failures of units gather in the sequencer, and finish() looks there before
 * anything else.
 */
#include "encode.h"

#include "blocksequencer.h"
#include "downmix.h"
#include "frenchnumber.h"
#include "lameencoder.h"
#include "mp3frames.h"
#include "mp3headwriter.h"
#include "oserror.h"
#include "parallel.h"
#include "readback.h"
#include "safeoutput.h"
#include "soundprofile.h"
#include "soundreader.h"
#include "source.h"
#include "verify.h"

#include <algorithm>
#include <array>

namespace enc {
namespace {

// Frames encoded at a time when the sound is encoded whole.
constexpr long kChunkFrames = 8192;

// Why the encoder hears silence where the source sounds.
std::string silenceCause(int channels, bool mono)
{
    // With two source channels, only cancellation in the mono mix is given as the cause; other
    // counts get the stereo fold, and cancellation too when mono was asked for.
    if (channels == 2)
        return "ses deux canaux s'annulent dans le mélange en mono";
    return "seuls des canaux que le mélange en stéréo laisse de côté, comme celui des basses fréquences, ou rend "
           "presque inaudibles ont du son" +
           std::string(mono ? ", ou ses canaux s'annulent dans le mélange en mono" : "");
}

// The settings of every encoder of a file: the one that starts the stream
// also carries its tags.
LameEncoder::Settings lameSettings(const EncodeSettings& settings, const Downmix& downmix, int inputRate)
{
    LameEncoder::Settings s;
    s.channels = downmix.outputChannels();
    s.inputRate = inputRate;
    s.kbps = settings.kbps;
    s.mono = settings.mono;
    s.crc = settings.crc;
    return s;
}

} // namespace

EncodeResult EncodeResult::failure(std::string reason)
{
    EncodeResult result;
    result.message = std::move(reason);
    result.failed_ = true;
    return result;
}

FileEncoding::FileEncoding(const EncodeSettings& settings, Check check)
    : settings_(settings), check_(check), joined_(std::make_unique<JoinedStream>())
{
}

FileEncoding::~FileEncoding() = default;

// `result` is written only on failure, together with a null return. An exception thrown while
// opening takes the same way out as an ordinary error.
std::unique_ptr<FileEncoding> FileEncoding::open(const std::string& input, const std::string& output,
                                                 const EncodeSettings& settings, Check check, unsigned threads,
                                                 EncodeResult& result)
{
    try {
        return openFile(input, output, settings, check, threads, result);
    } catch (...) {
        result = EncodeResult::failure(exceptionReason(std::current_exception()));
        return nullptr;
    }
}

// The order matters: the downmix sets the encoder's channel count, the encoder's output rate and
// channels shape the profile, and the reader needs both downmix and profile. Every early return
// destroys what was built so far through `f`.
std::unique_ptr<FileEncoding> FileEncoding::openFile(const std::string& input, const std::string& output,
                                                     const EncodeSettings& settings, Check check, unsigned threads,
                                                     EncodeResult& result)
{
    std::string error;
    std::unique_ptr<FileEncoding> f(new FileEncoding(settings, check));
    f->source_ = SoundSource::open(input, error);
    if (!f->source_) {
        result = EncodeResult::failure(error);
        return nullptr;
    }
    const SourceFormat& format = f->source_->format();
    // A source of unknown length passes here, since its emptiness cannot be told before reading.
    if (format.lengthKnown && format.frames <= 0) {
        result = EncodeResult::failure("le fichier ne contient aucun son");
        return nullptr;
    }

    f->downmix_ = std::make_unique<Downmix>(format.channels, format.channelMap);
    LameEncoder::Settings first = lameSettings(settings, *f->downmix_, format.rate);
    // Only this encoder gets the tags: those made later for other blocks sit in the middle of the
    // stream.
    first.tags = f->source_->tags();
    f->lame_ = LameEncoder::create(first, error);
    if (!f->lame_) {
        result = EncodeResult::failure(error);
        return nullptr;
    }
    f->profile_ = std::make_unique<SoundProfile>(format.channels, f->downmix_->outputChannels(),
                                                 f->lame_->outputChannels(), format.rate, f->lame_->outputRate());
    f->reader_ = std::make_unique<SoundReader>(*f->source_, *f->downmix_, *f->profile_);
    // Blocks need the length of the sound before it is read.
    if (threads > 1 && format.lengthKnown && f->lame_->outputRate() == format.rate) {
        // A plan of a single block is dropped: an empty `blocks_` is what makes encode() take the
        // whole-sound path.
        std::vector<Block> blocks = planBlocks(format.frames, f->lame_->frameSamples(), threads, f->lame_->paddingPeriod());
        if (blocks.size() > 1)
            f->blocks_ = std::move(blocks);
    }
    // The callback holds the object's plain address, which stays good when the unique_ptr is
    // moved. The sequencer belongs to that same object.
    FileEncoding* file = f.get();
    f->turns_ = std::make_unique<BlockSequencer>(
        std::max<std::size_t>(1, f->blocks_.size()),
        [file](std::size_t k, const EncodedBlock& block, std::string& error) { return file->write(k, block, error); },
        joinEncodedBlocks);

    // Created only once the source and the encoder are accepted, so that a refused input never
    // gets as far as making an output.
    f->out_ = SafeOutput::create(output, error);
    if (!f->out_) {
        result = EncodeResult::failure(error);
        return nullptr;
    }
    if (check == Check::Decode) {
        f->readBack_ = std::make_unique<ReadBack>(f->lame_->outputRate(), f->lame_->outputChannels(),
                                                  f->lame_->encoderDelay(), f->lame_->reservedInfoBytes());
    }
    f->joined_->bytes = f->lame_->infoFramePlace().size();
    f->joined_->kbps = settings.kbps;
    // `audioStart_` is set here; finishFile() needs it to describe the stream and to write the
    // information frame.
    if (!writeStreamStart(*f->lame_, *f->out_, f->audioStart_, error)) {
        result = EncodeResult::failure(error);
        return nullptr;
    }
    return f;
}

std::size_t FileEncoding::units() const
{
    return turns_->units();
}

bool FileEncoding::mayBegin(std::size_t k, std::size_t ahead) const
{
    return turns_->mayBegin(k, ahead);
}

// Each unit must reach unitOver() exactly once, whether it succeeded, failed or threw: that count
// tells the caller when finish() may run. encodeBlock() reports its own failures to the sequencer,
// while encodeWhole() returns them.
bool FileEncoding::encode(std::size_t k, std::vector<int>& slice, const FramesRead& framesRead)
{
    try {
        if (blocks_.empty()) {
            if (EncodeResult r = encodeWhole(framesRead); !r.ok())
                turns_->fail(r);
        } else {
            encodeBlock(k, slice, framesRead);
        }
    } catch (...) {
        // Out of memory, most likely: the file fails, the run goes on.
        turns_->fail(EncodeResult::failure(exceptionReason(std::current_exception())));
    }
    return turns_->unitOver();
}

// Reads, encodes and writes chunk by chunk on the calling thread, so memory does not grow with the
// length of the sound. The totals in `joined_` are not updated here; finishFile() then relies on
// the encoder's own figures.
EncodeResult FileEncoding::encodeWhole(const FramesRead& framesRead)
{
    std::vector<int> pcm(static_cast<std::size_t>(kChunkFrames * downmix_->outputChannels()));
    // Bytes reach the read-back only after the output has accepted them.
    const LameEncoder::Sink sink = [&](const unsigned char* data, std::size_t size, std::string& error) {
        if (!out_->append(data, size, error))
            return false;
        if (readBack_) {
            readBack_->add(data, size);
            readBack_->decode();
        }
        return true;
    };
    std::string error;
    long got;
    while ((got = reader_->read(pcm.data(), kChunkFrames)) > 0) {
        if (!lame_->encode(pcm.data(), got, sink, error))
            return EncodeResult::failure(error);
        if (framesRead)
            framesRead(got);
    }
    // The loop stops on a read of zero or less, which alone does not tell the end of the sound
    // from an error; end() gives the reason, if there is one.
    if (const std::string readError = reader_->end(); !readError.empty())
        return EncodeResult::failure(readError);
    // The encoder still holds back its last samples until it is flushed.
    if (!lame_->flush(sink, error))
        return EncodeResult::failure(error);
    return {};
}

// Works in three steps: read the block's sound in turn, encode it into memory alongside the other
// threads, then deliver it. Only the reading is done one block at a time, as the reader is shared.
void FileEncoding::encodeBlock(std::size_t k, std::vector<int>& pcm, const FramesRead& framesRead)
{
    const Block& block = blocks_[k];
    if (!turns_->awaitReadTurn(k))
        return;
    // Its turn: no other block reads now, and the next one waits for its
    // start to be known.
    std::string error;
    // The next block may start before this one's end, so the reader is told from where to keep
    // samples. If this block reads to 100000 and the next may read from 90000, it keeps from
    // 90000; the last block keeps nothing.
    const std::int64_t keepFrom = block.last ? block.readTo : blocks_[k + 1].mayReadFrom;
    const bool read = reader_->slice(block.readFrom, block.readTo, keepFrom, pcm, error);
    if (read && block.last)
        error = reader_->end();
    else if (read)
        placeJoin(blocks_, k, pcm, downmix_->outputChannels(), lame_->frameSamples());
    // The join is placed before the turn passes, because it settles where the next block starts.
    // The turn passes before the error is looked at, so that a failed read does not leave the next
    // block waiting.
    turns_->passReadTurn(k);
    if (!error.empty())
        return turns_->fail(EncodeResult::failure(error));

    // The first block is the stream's start: the file's own encoder, which
    // reserved the information frame. The others have one of their own.
    std::unique_ptr<LameEncoder> own;
    LameEncoder* lame = lame_.get();
    if (k > 0) {
        own = LameEncoder::create(lameSettings(settings_, *downmix_, source_->format().rate), error);
        if (!own)
            return turns_->fail(EncodeResult::failure(error));
        lame = own.get();
    }
    EncodedBlock encoded;
    // An estimate rounded up, used only to reserve memory. At 128 kbps, 44100 Hz and 1152 samples
    // a frame: 144 * 128 * 1000 / 44100 = 417, plus 1 gives 418 bytes.
    const std::int64_t frameBytes = lame->frameSamples() / 8 * settings_.kbps * 1000 / lame->outputRate() + 1;
    encoded.bytes.reserve(static_cast<std::size_t>(((block.readTo - block.readFrom) / lame->frameSamples() + 2) * frameBytes));
    const LameEncoder::Sink keep = [&](const unsigned char* data, std::size_t size, std::string&) {
        encoded.bytes.insert(encoded.bytes.end(), data, data + size);
        return true;
    };
    if (EncodeResult r = enc::encodeBlock(*lame, block, pcm, keep, framesRead); !r.ok())
        return turns_->fail(r);
    // Warm-up frames are encoded but not counted as part of the block.
    encoded.frames = lame->frameCount() - block.warmUp;
    encoded.padding = lame->encoderPadding();
    // A block that is not the last must give an exact count for the next to join it: from frame
    // 100 to frame 200, that is 100 frames plus kOverlapFrames. The last block is exempt.
    if (const long frames = block.end - block.first + kOverlapFrames; !block.last && encoded.frames != frames)
        return turns_->fail(EncodeResult::failure("échec de l'encodage MP3 (bloc de " + std::to_string(encoded.frames) +
                                                  " trames au lieu de " + std::to_string(frames) + ")"));
    turns_->deliver(k, std::move(encoded));
    // What this delivery let be written, decoded again while the other
    // threads encode.
    if (readBack_)
        readBack_->decode();
}

// Adds one block to the running totals, then to the output and the read-back. The CRC is carried
// from block to block, so the blocks must come in stream order.
bool FileEncoding::write(std::size_t k, const EncodedBlock& block, std::string& error)
{
    // The music's CRC leaves out the information frame the library
    // reserved at the start of the first block.
    const std::size_t skip = k == 0 ? std::min(lame_->reservedInfoBytes(), block.bytes.size()) : 0;
    joined_->musicCrc = crc16(joined_->musicCrc, block.bytes.data() + skip, block.bytes.size() - skip);
    joined_->bytes += block.bytes.size();
    joined_->frames += block.frames;
    // Replaced rather than added up: once all are written, the last block's padding stands, which
    // is that of the whole stream.
    joined_->padding = block.padding;
    if (!out_->append(block.bytes.data(), block.bytes.size(), error))
        return false;
    if (readBack_)
        readBack_->add(block.bytes.data(), block.bytes.size());
    return true;
}

EncodeResult FileEncoding::finish()
{
    try {
        return finishFile();
    } catch (...) {
        return EncodeResult::failure(exceptionReason(std::current_exception()));
    }
}

// Nothing is put in place before commit(), the last step, so each earlier return leaves the output
// name without a new MP3.
EncodeResult FileEncoding::finishFile()
{
    if (EncodeResult failed = turns_->failure(); !failed.ok())
        return failed;
    EncodeResult done;
    done.source = source_->identity();
    const int channels = source_->format().channels;
    // Silence throughout fails the file; silence in places only adds a warning, with the time of
    // the first one.
    if (const Silenced silenced = silencedSegments(*profile_); silenced.throughout()) {
        return EncodeResult::failure("le MP3 serait muet alors que le fichier son ne l'est pas (" +
                                         silenceCause(channels, settings_.mono) + ")");
    } else if (!silenced.at.empty()) {
        done.warnings.push_back("le MP3 est muet par endroits alors que le fichier son ne l'est pas (" +
                       silenceCause(channels, settings_.mono) + "), à partir de " + decimal(silenced.at.front()) + " s");
    }

    std::string error;
    std::vector<unsigned char> info = lame_->infoFrame();
    Mp3Facts facts = mp3Facts(*lame_, audioStart_);
    // In blocks, `lame_` encoded the first block only, so its frame count and padding are replaced
    // by the joined totals. With 1000 joined frames and an information frame, the facts say 1001.
    if (!blocks_.empty()) {
        joined_->delay = lame_->encoderDelay();
        facts.frames = joined_->frames + (facts.infoFrame ? 1 : 0);
        facts.encoderPadding = joined_->padding;
        if (!info.empty()) {
            info = joinedInfoFrame(info, *joined_);
            if (info.empty())
                return EncodeResult::failure("échec de l'encodage MP3 (trame d'information inattendue)");
        }
    }
    // Written before the checks, so that they see the stream in its final form.
    if (!writeInfoFrame(info, *out_, audioStart_, error))
        return EncodeResult::failure(error);

    // A damaged file is no MP3, with or without the read-back; the
    // read-back only decides whether the MP3 may stand in for its source.
    if (std::string problem = checkFrames(out_->descriptor(), *profile_, facts); !problem.empty())
        return EncodeResult::failure(problem);
    if (readBack_)
        done.keepSource = readBack_->check(out_->temporaryPath(), *profile_, facts);
    // What the header leaves out is not in the MP3: the source cannot go.
    if (source_->format().unannouncedBytes > 0) {
        // This reason takes the place of one the read-back may have given.
        if (check_ == Check::Decode)
            done.keepSource = unannouncedReason(source_->format());
        else
            done.warnings.push_back(unannouncedReason(source_->format()));
    }

    if (!out_->commit(error))
        return EncodeResult::failure(error);
    return done;
}

} // namespace enc
