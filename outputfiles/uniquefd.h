#pragma once

// A file descriptor owned: closed when its owner goes, handed on by a move,
// never copied. Every descriptor of the encoders and of the output folder's
// files is held by one, so that no path out of a function forgets one and
// none is closed twice.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Hands the descriptor over: it is no longer this one's to close.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (errno left as it was), and holds `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};
