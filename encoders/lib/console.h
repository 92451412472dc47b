// Messages on the terminal, whole lines at a time, from any thread.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace enc {

void printLine(std::FILE* stream, const std::string& line);

// The common start of both programs: with "--help" among the arguments,
// prints `help` and returns nothing (the program then ends with status 0);
// otherwise installs the clean-up handlers and returns the arguments.
std::optional<std::vector<std::string>> startProgram(int argc, char** argv, const char* help);

bool contains(const std::vector<std::string>& args, const char* word);

// Prints "<program> : <message>" and a hint to --help on stderr, then ends the
// program with exit status 2 (bad usage: nothing is written).
[[noreturn]] void usageError(const std::string& program, const std::string& message);

// The argument after the switch at `i` (and `i` moved onto it); a usage
// error when there is none.
const std::string& switchValue(const std::string& program, const std::vector<std::string>& args, std::size_t& i);

// `text` as a bitrate in kbit/s, where the text counts in kbit/s (`perKbps`
// 1) or bit/s (1000); a usage error unless it is one of the fourteen rates.
int bitrateOrUsageError(const std::string& program, const std::string& text, long perKbps);

// Parses a whole decimal number; no sign, no blanks, nothing after it.
bool parseNumber(const std::string& text, long& value);

} // namespace enc
