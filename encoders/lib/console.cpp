#include "console.h"

#include <mutex>

namespace enc {
namespace {
std::mutex consoleMutex;
}

void printLine(std::FILE* stream, const std::string& line)
{
    std::lock_guard lock(consoleMutex);
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    std::clearerr(stream);
}

} // namespace enc
