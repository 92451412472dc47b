/*
 * Fetches libsndfile's log for an open file and searches it line by line for signs of missing
 * sound. The search needs only the text, not the open file, and its first sign settles the answer.
 * An empty log shows none.
 */
#include "sndfilelog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace enc {
namespace {

// The number after `key` and a colon at the start of `line` (blanks
// aside), or -1.
long long numberAfter(const std::string& line, const std::string& key)
{
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return -1;
    at = line.find_first_not_of(' ', at + key.size());
    // Only blanks may stand between key and colon: a longer label that merely begins with the key
    // gives -1, which exceeds no real frame count.
    if (at == std::string::npos || line[at] != ':')
        return -1;
    const char* digits = line.c_str() + at + 1;
    while (*digits == ' ')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return -1;
    return std::strtoll(digits, nullptr, 10);
}

} // namespace

std::string sndfileLog(SNDFILE* sound)
{
    std::string log(1 << 16, '\0');
    // A negative result becomes an empty log; cast unclamped, it would ask for a huge size.
    log.resize(static_cast<std::size_t>(std::max(0, sf_command(sound, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size())))));
    return log;
}

bool logShowsShortfall(const std::string& log, sf_count_t frames, bool fixedFrameSize, bool chunksChecked)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("truncated") != std::string::npos || lower.find("ended unexpectedly") != std::string::npos)
            return true;
        if (const auto should = line.find("(should be "); !chunksChecked && should != std::string::npos) {
            const auto colon = line.rfind(':', should);
            if (colon != std::string::npos) {
                // strtoll() stops at the first non-digit, and 11 is the length of "(should be ".
                // With 352800 stated and 211650 in the brackets, 352800 > 211650 reports a
                // shortfall; a smaller stated size does not.
                const long long said = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
                const long long held = std::strtoll(line.c_str() + should + 11, nullptr, 10);
                if (said > held)
                    return true;
            }
        }
        if (fixedFrameSize && numberAfter(line, "Frames") > frames)
            return true;
    }
    return false;
}

} // namespace enc
