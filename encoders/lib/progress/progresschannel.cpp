#include "progresschannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace enc {
namespace {

using Clock = std::chrono::steady_clock;

// What the writing thread takes from the queue at once, in whole lines: the
// lines queued meanwhile may still give way to later ones.
constexpr std::size_t kChunkBytes = 1 << 16;
// How often a writer waiting for room looks whether it should give up.
constexpr int kPollMilliseconds = 100;

bool writable(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

} // namespace

int ProgressChannel::descriptorFromEnvironment()
{
    const std::optional<int> fd = progressline::descriptorFrom(std::getenv(progressline::kDescriptorVariable));
    if (!fd || ::fcntl(*fd, F_GETFD) < 0)
        return -1;
    return *fd;
}

ProgressChannel::ProgressChannel(int fd)
{
    if (fd < 0)
        return;
    fd_ = fd;
    struct stat st {};
    if (!writable(fd) || ::fstat(fd, &st) != 0)
        return; // its first write fails, and ends the channel
    if (S_ISSOCK(st.st_mode)) {
        socket_ = true; // each send() is told not to wait
        return;
    }
    // A file never waits for a reader; another device is left as it is
    // (opening one again may do more than open it).
    if (!S_ISFIFO(st.st_mode) && !::isatty(fd))
        return;
    // O_NONBLOCK belongs to the open file description, which other
    // processes (the shell, on a terminal) may share and would find changed:
    // a pipe or a terminal is opened again, for this channel alone.
    const std::string again = "/proc/self/fd/" + std::to_string(fd);
    own_.reset(::open(again.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (own_) {
        fd_ = own_.get();
    } else if (S_ISFIFO(st.st_mode)) {
        // No /proc: the pipe the window made for this program alone.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

ProgressChannel::~ProgressChannel()
{
    close();
}

void ProgressChannel::send(const progressline::Event& event)
{
    if (fd_ < 0)
        return;
    Line line{progressline::format(event), event.kind == progressline::Kind::Progress};
    std::lock_guard lock(mutex_);
    if (ended_ || closing_)
        return;
    if (line.progress)
        std::erase_if(queue_, [](const Line& queued) { return queued.progress; });
    queue_.push_back(std::move(line));
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { writeQueued(); });
        } catch (const std::system_error&) {
            // No thread to spare: the channel ends, never the encoding.
            ended_ = true;
            queue_.clear();
            return;
        }
    }
    queued_.notify_one();
}

void ProgressChannel::close()
{
    {
        std::lock_guard lock(mutex_);
        if (!closing_) {
            closing_ = true;
            closedAt_ = Clock::now();
        }
    }
    queued_.notify_all();
    if (writer_.joinable())
        writer_.join();
    own_.reset();
}

// The writing thread: the queue, in order, until the channel is closed and
// the queue empty, or the channel ends.
void ProgressChannel::writeQueued()
{
    lastTaken_ = Clock::now();
    for (;;) {
        std::string chunk;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty())
                return;
            while (!queue_.empty() && (chunk.empty() || chunk.size() + queue_.front().bytes.size() <= kChunkBytes)) {
                chunk += queue_.front().bytes;
                queue_.pop_front();
            }
        }
        if (!writeOut(chunk)) {
            std::lock_guard lock(mutex_);
            ended_ = true;
            queue_.clear();
            return;
        }
    }
}

// Writes every byte, waiting for room as long as the run goes on, or once it
// is over, as long as the reader keeps taking bytes. False when the channel
// ends.
bool ProgressChannel::writeOut(const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char* data = bytes.data() + at;
        const std::size_t left = bytes.size() - at;
        const ssize_t n = socket_ ? ::send(fd_, data, left, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd_, data, left);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            lastTaken_ = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false; // SIGPIPE is ignored: a reader that went away is EPIPE here
        {
            std::lock_guard lock(mutex_);
            if (closing_ && Clock::now() - std::max(lastTaken_, closedAt_) >= kPatienceAtEnd)
                return false;
        }
        pollfd room{fd_, POLLOUT, 0};
        ::poll(&room, 1, kPollMilliseconds);
    }
    return true;
}

} // namespace enc
