// Messages on the terminal, whole lines at a time, from any thread.
#pragma once

#include <cstdio>
#include <string>

namespace enc {

void printLine(std::FILE* stream, const std::string& line);

// Prints "<program> : <message>" and a hint to --help on stderr, then ends the
// program with exit status 2 (bad usage: nothing is written).
[[noreturn]] void usageError(const std::string& program, const std::string& message);

// Parses a whole decimal number; no sign, no blanks, nothing after it.
bool parseNumber(const std::string& text, long& value);

} // namespace enc
