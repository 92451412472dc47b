#include "uniquefd.h"

#include <cerrno>
#include <unistd.h>

void UniqueFd::reset(int fd) noexcept
{
    if (fd_ >= 0 && fd_ != fd) {
        // Whatever close() says, the descriptor is gone (Linux frees it even
        // on EINTR): it is never closed again.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}
