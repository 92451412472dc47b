#include "console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>

namespace enc {
namespace {

std::mutex consoleMutex;
std::string statusShown; // on standard error, without a line feed; empty when none
// The program's standard error, once the libraries' has gone to /dev/null.
int messagesFd = STDERR_FILENO;
std::FILE* messages = nullptr;

std::FILE* target(std::FILE* stream)
{
    return stream == stderr && messages ? messages : stream;
}

// Characters on the terminal: every byte that does not continue a UTF-8 sequence.
std::size_t width(const std::string& text)
{
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Writes the status line over the previous one; caller holds the lock.
void draw(const std::string& line)
{
    std::string out = "\r" + line;
    const std::size_t now = width(line), before = width(statusShown);
    if (before > now)
        out += std::string(before - now, ' ') + "\r" + line;
    std::FILE* err = target(stderr);
    std::fputs(out.c_str(), err);
    std::fflush(err);
    std::clearerr(err);
}

} // namespace

void keepLibrariesQuiet()
{
    const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return;
    std::FILE* copy = ::fdopen(fd, "w");
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!copy || null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        if (copy)
            std::fclose(copy);
        else
            ::close(fd);
        if (null >= 0)
            ::close(null);
        return;
    }
    ::close(null);
    messagesFd = fd;
    messages = copy;
}

void printLine(std::FILE* stream, const std::string& line)
{
    stream = target(stream);
    std::lock_guard lock(consoleMutex);
    const std::string status = statusShown;
    if (!status.empty()) {
        draw(""); // blanks over it, back at the start of the line
        statusShown.clear();
    }
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    std::clearerr(stream);
    if (!status.empty()) {
        draw(status);
        statusShown = status;
    }
}

bool stderrIsTerminal()
{
    return ::isatty(messagesFd) == 1;
}

int terminalColumns()
{
    winsize size {};
    if (::ioctl(messagesFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void showStatus(const std::string& line)
{
    std::lock_guard lock(consoleMutex);
    draw(line);
    statusShown = line;
}

void endStatus(const std::string& line)
{
    std::lock_guard lock(consoleMutex);
    draw(line);
    std::fputc('\n', target(stderr));
    std::fflush(target(stderr));
    statusShown.clear();
}

} // namespace enc
