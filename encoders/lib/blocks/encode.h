// Encoding one sound file into one MP3 file, whole or in blocks on several
// threads.
#pragma once

#include "cli/error.h"
#include "inputwork.h"
#include "mp3/lameencoder.h"

#include <atomic>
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
    // Variable bitrate at this quality (0, the best, to 9), in place of `kbps`.
    std::optional<float> quality;
    bool mono = false; // mix a stereo (or wider) input down to one channel
    bool crc = false;  // set the error-protection bit of every frame
};

class BlockHeads;
class BlockPipeline;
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
// The work comes in units: the whole sound, encoded on one thread from
// the source to the file, or its blocks (parallel.h), which go through a
// BlockPipeline: read in turn (the reader's turn alone touches the source
// and the plan), encoded by the run's threads at once, joined and written
// by its writer thread (which alone touches the file and the read-back);
// the first frames of each block are published (BlockHeads) for the block
// before it to meet.
// Once the last unit is over, finish() completes the MP3.
class FileEncoding : public InputWork {
public:
    // Opens `input`, creates the temporary MP3 beside `output` and writes its
    // ID3v2 tag. The sound, taken to the MP3's rate first where it differs,
    // is cut into blocks for `threads` threads when there are several, its
    // length is known and it holds a block and a half or more; otherwise it
    // is one unit. `wake` tells the run queue when a block may begin.
    static Result<std::unique_ptr<FileEncoding>> open(const std::string& input, const std::string& output,
                                                      const EncodeSettings& settings, Check check, unsigned threads,
                                                      std::function<void()> wake);
    ~FileEncoding() override;

    FileEncoding(const FileEncoding&) = delete;
    FileEncoding& operator=(const FileEncoding&) = delete;

    std::size_t units() const override;
    bool mayBegin(std::size_t k) const override;
    bool run(std::size_t k, const FramesRead& framesRead) override;
    // The information frame, the checks, and the MP3 put in place; or the
    // first failure of a unit.
    FileOutcome finish() override;

private:
    FileEncoding(const EncodeSettings& settings, Check check);
    static Result<std::unique_ptr<FileEncoding>> openFile(const std::string& input, const std::string& output,
                                                          const EncodeSettings& settings, Check check, unsigned threads,
                                                          std::function<void()> wake);
    FileOutcome finishFile();
    Status encodeWhole(const FramesRead& framesRead);
    // The pipeline's stages: block `k`'s sound read (on its reader), encoded
    // (on any thread), written (on its writer).
    Status readBlock(std::size_t k, std::vector<int>& pcm, Block& plan);
    Result<EncodedBlock> encodeBlock(std::size_t k, const Block& plan, const std::vector<int>& pcm,
                                     const FramesRead& framesRead);
    Status writeBlock(std::size_t k, const EncodedBlock& block);

    const EncodeSettings settings_;
    // Every block encoder's settings but the tags, which the first carries.
    LameEncoder::Settings blockSettings_;
    const Check check_;
    std::unique_ptr<SoundSource> source_;
    std::unique_ptr<Downmix> downmix_;
    std::unique_ptr<SoundProfile> profile_;
    std::unique_ptr<SoundReader> reader_; // the read turn's alone once the pipeline runs
    std::unique_ptr<LameEncoder> lame_;   // of the whole sound, or of the first block
    std::unique_ptr<SafeOutput> out_;     // the writer's alone once the pipeline runs
    std::uint64_t audioStart_ = 0;
    std::vector<Block> blocks_;            // the plan, the read turn's alone; none: one unit, the whole sound
    std::unique_ptr<JoinedStream> joined_; // the blocks written so far, the writer's alone
    std::unique_ptr<ReadBack> readBack_;   // with Check::Decode: the frames decoded as they are written
    std::unique_ptr<BlockPipeline> pipeline_;
    std::unique_ptr<BlockHeads> heads_;    // the blocks' first frames, for the blocks before them to meet
    Status whole_;                         // how the whole sound's unit ended
    std::atomic<std::int64_t> encodedFrames_{0}; // at the MP3's rate, for the progress
};

} // namespace enc
