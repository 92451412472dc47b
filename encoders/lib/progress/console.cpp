#include "console.h"

#include "uniquefd.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4),
// or 0 when it does not start one: a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate, or beyond U+10FFFF.
std::size_t utf8Sequence(std::string_view text, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void appendOctal(std::string& out, unsigned char byte)
{
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + (byte >> 3 & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

std::string escapedForTerminal(std::string_view text)
{
    static constexpr std::string_view kNamed = "abtnvfr"; // \a (7) to \r (13)
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(text, code);
        if (length == 0) {
            appendOctal(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        if (code == '\\') {
            out += "\\\\";
        } else if (code >= 7 && code <= 13) {
            out += '\\';
            out += kNamed[code - 7];
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            for (std::size_t i = 0; i < length; ++i)
                appendOctal(out, static_cast<unsigned char>(text[i]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

void keepLibrariesQuiet()
{
    UniqueFd fd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!fd || !null)
        return;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(::fdopen(fd.get(), "w"), std::fclose);
    if (!copy)
        return;
    fd.release(); // the stream's to close now
    if (::dup2(null.get(), STDERR_FILENO) < 0)
        return;
    // Kept for the rest of the program.
    messagesFd = ::fileno(copy.get());
    messages = copy.release();
}

void printLine(std::FILE* stream, const std::string& line)
{
    printText(stream, escapedForTerminal(line));
}

void printText(std::FILE* stream, const std::string& line)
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

void printLastWord(const char* line)
{
    const iovec parts[2] = {{const_cast<char*>(line), std::strlen(line)}, {const_cast<char*>("\n"), 1}};
    while (::writev(messagesFd, parts, 2) < 0 && errno == EINTR) {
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
