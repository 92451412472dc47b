// Encoding one sound file into one MP3 file, whole or in blocks on several
// threads.
#pragma once

#include "error.h"
#include "fileidentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace enc {

// How the MP3 is checked before it is put in place.
enum class Check {
    Frames, // a walk over its frames: clean, complete, the whole length
    Decode, // also decoded again: exact length, sound where the source has sound (the source's fate only)
};

struct EncodeSettings {
    int kbps = 128;
    bool mono = false; // mix a stereo (or wider) input down to one channel
    bool crc = false;  // set the error-protection bit of every frame
};

// How the encoding of one file ended: done, or failed with its reason.
// Every failure ends alike, whatever step it came from (the reason after
// the file's name, no MP3, the source kept, exit status 1).
struct FileOutcome {
    Status status;
    // Done, but what the user should know: parts of the source that sound
    // are silent in the MP3, bytes of the source its header leaves out of
    // the MP3.
    std::vector<Error> warnings;
    // Done, the MP3 in place, but the source must not be deleted: why. The
    // MP3 decoded again (Check::Decode) is not the sound, or the source
    // holds more than its header announces: the MP3 is still the one
    // written without that check, but it cannot stand in for its source.
    std::optional<Error> keepSource;
    FileIdentity source; // the file that was read, as it was when opened

    static FileOutcome failed(Status why)
    {
        FileOutcome outcome;
        outcome.status = std::move(why);
        return outcome;
    }
};

// Told, as the encoding goes, how many more frames of the source were read
// and encoded.
using FramesRead = std::function<void(long frames)>;

class BlockSequencer;
class Downmix;
class LameEncoder;
class ReadBack;
class SafeOutput;
class SoundProfile;
class SoundReader;
class SoundSource;
struct Block;
struct EncodedBlock;
struct JoinedStream;

// The encoding of one sound file (any format libsndfile recognises from the
// content) into a CBR MP3, which appears complete and checked, or not at all.
// The source's tags go into an ID3v2 tag before the frames. A source that
// sounds but whose fold or mono mix is silent throughout (only its
// low-frequency channel sounds, or its channels cancel out) gives no MP3:
// it would be silence; silent in parts only, it gives the MP3 and a warning.
// A source that holds more than its header announces gives the MP3 of what
// it announces, and a warning (with Check::Decode, the reason to keep it).
//
// The work comes in units: the whole sound, or its blocks (parallel.h),
// which several threads may encode at once; their turns (reading in order,
// each block held until the next one is encoded and joined to it, writing
// in order) are a BlockSequencer's. Once the last unit is over, finish()
// completes the MP3.
class FileEncoding {
public:
    // Opens `input`, creates the temporary MP3 beside `output` and writes its
    // ID3v2 tag. The sound is cut into blocks for `threads` threads when
    // there are several, its length is known, it holds a block and a half or
    // more, and it is at the rate of the MP3 (an encoder that resamples would not start a block on
    // a whole sample of the source); otherwise it is one unit.
    static Result<std::unique_ptr<FileEncoding>> open(const std::string& input, const std::string& output,
                                                      const EncodeSettings& settings, Check check, unsigned threads);
    ~FileEncoding();

    FileEncoding(const FileEncoding&) = delete;
    FileEncoding& operator=(const FileEncoding&) = delete;

    std::size_t units() const;
    // Whether unit `k` may begin without more than `ahead` encoded blocks
    // held in memory, waiting for an earlier one to be written. Takes the
    // sequencer's lock (the lock order: blocksequencer.h).
    bool mayBegin(std::size_t k, std::size_t ahead) const;
    // Encodes unit `k`, on any thread (once a failure is known, only counts
    // it). What it throws (out of memory) is the file's failure. A block's sound is read into `slice`, the calling thread's own
    // memory, used again from one block to the next. Returns true for the
    // call that ends the last unit still running; only then may finish() be
    // called.
    bool encode(std::size_t k, std::vector<int>& slice, const FramesRead& framesRead);
    // The information frame, the checks, and the MP3 put in place; or the
    // first failure of a unit.
    FileOutcome finish();

private:
    FileEncoding(const EncodeSettings& settings, Check check);
    static Result<std::unique_ptr<FileEncoding>> openFile(const std::string& input, const std::string& output,
                                                          const EncodeSettings& settings, Check check, unsigned threads);
    FileOutcome finishFile();
    Status encodeWhole(const FramesRead& framesRead);
    void encodeBlock(std::size_t k, std::vector<int>& pcm, const FramesRead& framesRead);
    // Block `k` after those before it (its turn: BlockSequencer).
    Status write(std::size_t k, const EncodedBlock& block);

    const EncodeSettings settings_;
    const Check check_;
    std::unique_ptr<SoundSource> source_;
    std::unique_ptr<Downmix> downmix_;
    std::unique_ptr<SoundProfile> profile_;
    std::unique_ptr<SoundReader> reader_;
    std::unique_ptr<LameEncoder> lame_; // of the whole sound, or of the first block
    std::unique_ptr<SafeOutput> out_;
    std::uint64_t audioStart_ = 0;
    std::vector<Block> blocks_;         // none: one unit, the whole sound
    std::unique_ptr<JoinedStream> joined_; // the blocks written so far
    std::unique_ptr<ReadBack> readBack_;   // with Check::Decode: the frames decoded as they are written
    std::unique_ptr<BlockSequencer> turns_;
};

} // namespace enc
