/*
 * Writes events straight to the descriptor in the calling thread, holding mutex_ for a whole line
 * so that lines from several threads never mix. fd_ is also the state: once -1, later events are
 * dropped.
 */
#include "progresschannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace enc {

int ProgressChannel::descriptorFromEnvironment()
{
    const std::optional<int> fd = progressline::descriptorFrom(std::getenv(progressline::kDescriptorVariable));
    // F_GETFD changes nothing; it fails when the number is not open.
    if (!fd || ::fcntl(*fd, F_GETFD) < 0)
        return -1;
    return *fd;
}

bool ProgressChannel::active() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

void ProgressChannel::send(const progressline::Event& event)
{
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return;
    const std::string line = progressline::format(event);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // SIGPIPE is ignored: a reader that went away is EPIPE here.
            fd_ = -1;
            return;
        }
        // write() may take only part of the line; the loop goes on from there.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace enc
