#include "console.h"

#include "encode.h"
#include "safeoutput.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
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
}

std::optional<std::vector<std::string>> startProgram(int argc, char** argv, const char* help)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (contains(args, "--help")) {
        printLine(stdout, help);
        return std::nullopt;
    }
    installCleanupHandlers();
    return args;
}

bool contains(const std::vector<std::string>& args, const char* word)
{
    return std::find(args.begin(), args.end(), word) != args.end();
}

void usageError(const std::string& program, const std::string& message)
{
    printLine(stderr, program + " : " + message);
    printLine(stderr, "Essayez « " + program + " --help » pour la liste des options.");
    std::exit(2);
}

const std::string& switchValue(const std::string& program, const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        usageError(program, "valeur manquante après " + args[i]);
    return args[++i];
}

int bitrateOrUsageError(const std::string& program, const std::string& text, long perKbps)
{
    long value = 0;
    if (!parseNumber(text, value) || value % perKbps != 0 || !isValidBitrate(static_cast<int>(value / perKbps))) {
        usageError(program, "débit « " + text + " » non reconnu (" + (perKbps == 1 ? "kbit/s" : "bit/s") +
                                " : " + bitrateList(perKbps) + ")");
    }
    return static_cast<int>(value / perKbps);
}

bool parseNumber(const std::string& text, long& value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace enc
