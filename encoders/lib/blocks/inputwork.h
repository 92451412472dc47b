// What the run queue (runqueue.h) hands out of one input: the units of its
// encoding, the whole sound or its blocks, and how the input ended.
#pragma once

#include "cli/error.h"
#include "fileidentity.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace enc {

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

class InputWork {
public:
    virtual ~InputWork() = default;

    virtual std::size_t units() const = 0;
    // Whether unit `k`, the next one not yet handed out, may begin now. Asked
    // under the run queue's lock: answers at once, without a lock of its own.
    virtual bool mayBegin(std::size_t k) const = 0;
    // Runs unit `k` on the calling thread, any of the run's; what the work
    // throws is the input's failure. Returns true for the call that ends
    // the last unit still running; only then may finish() be called.
    virtual bool run(std::size_t k, const FramesRead& framesRead) = 0;
    // Once the last unit is over: the MP3 completed and put in place, or the
    // first failure.
    virtual FileOutcome finish() = 0;
};

} // namespace enc
