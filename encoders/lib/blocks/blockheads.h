// The first frames of each block of one file's encoding (parallel.h), as
// its encoder makes them, for the block before it: that block's encoder
// goes on past its end until its frames meet them (meetingFrame(),
// mp3frames.h), so it must see them while it encodes. Only bytes pass:
// the block that publishes never waits, the one that reads takes what is
// there and encodes on when it is not enough.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace enc {

class BlockHeads {
public:
    explicit BlockHeads(std::size_t blocks);

    BlockHeads(const BlockHeads&) = delete;
    BlockHeads& operator=(const BlockHeads&) = delete;

    // Block `k`'s encoder put out these bytes of its stream (its first frame
    // on), after those it published before.
    void add(std::size_t k, const unsigned char* data, std::size_t size);
    // Appends to `into` the bytes of block `k` published beyond its size.
    void copy(std::size_t k, std::vector<unsigned char>& into) const;
    // Block `k`'s first frames are no longer needed.
    void drop(std::size_t k);

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<unsigned char>> heads_;
};

} // namespace enc
