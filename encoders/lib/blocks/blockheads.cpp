/*
 * Holds each block's published bytes under one mutex, so that encoders on different threads can
 * add, copy and drop them.
 */
#include "blockheads.h"

namespace enc {

BlockHeads::BlockHeads(std::size_t blocks) : heads_(blocks)
{
}

void BlockHeads::add(std::size_t k, const unsigned char* data, std::size_t size)
{
    std::lock_guard lock(mutex_);
    heads_[k].insert(heads_[k].end(), data, data + size);
}

void BlockHeads::copy(std::size_t k, std::vector<unsigned char>& into) const
{
    std::lock_guard lock(mutex_);
    const std::vector<unsigned char>& head = heads_[k];
    // With 300 bytes held and 200 already in into, only the last 100 are appended.
    if (head.size() > into.size())
        into.insert(into.end(), head.begin() + static_cast<long>(into.size()), head.end());
}

void BlockHeads::drop(std::size_t k)
{
    std::lock_guard lock(mutex_);
    // The swap frees the memory, which clear() would keep.
    std::vector<unsigned char>().swap(heads_[k]);
}

} // namespace enc
