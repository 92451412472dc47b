// A file read a block at a time for walks over small headers (chunks of a
// WAV or AIFF file, MP3 frames): one read covers the headers of many small
// chunks or frames, so a walk costs reads by the megabyte, not by the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace enc {

class BlockReader {
public:
    // Reads the file open on `fd` with pread() (its offset stays where it
    // was), `blockBytes` at a time.
    explicit BlockReader(int fd, std::size_t blockBytes = 1 << 16);

    // The `size` bytes (at most a block) from `offset` of the file, valid
    // until the next call; null when the file holds fewer.
    const unsigned char* at(std::uint64_t offset, std::size_t size);

private:
    int fd_;
    std::vector<unsigned char> block_;
    std::uint64_t start_ = 0; // of the bytes held
    std::uint64_t held_ = 0;
};

} // namespace enc
