/*
 * Serves small reads from one buffered block, refilled from the requested offset when the bytes
 * asked for are not all in it.
 */
#include "blockreader.h"

#include <unistd.h>

#include <cerrno>

namespace enc {

BlockReader::BlockReader(int fd, std::size_t blockBytes) : fd_(fd), block_(blockBytes) {}

const unsigned char* BlockReader::at(std::uint64_t offset, std::size_t size)
{
    if (size > block_.size())
        return nullptr;
    // Held already? (Subtractions, so that no offset wraps around.)
    if (offset < start_ || offset - start_ > held_ || size > held_ - (offset - start_)) {
        // With 65536 bytes held from 0, asking for 10 at 65530 reads again from 65530.
        ssize_t n;
        while ((n = ::pread(fd_, block_.data(), block_.size(), static_cast<off_t>(offset))) < 0 && errno == EINTR) {
        }
        start_ = offset;
        // A failed read leaves nothing held.
        held_ = n > 0 ? static_cast<std::uint64_t>(n) : 0;
        if (size > held_)
            return nullptr;
    }
    return block_.data() + (offset - start_);
}

} // namespace enc
