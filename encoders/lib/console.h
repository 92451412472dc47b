// Messages on the terminal, whole lines at a time, from any thread.
#pragma once

#include <cstdio>
#include <string>

namespace enc {

// Writes the line and flushes it. A closed output (a reader that went away)
// loses the line and nothing else.
void printLine(std::FILE* stream, const std::string& line);

} // namespace enc
