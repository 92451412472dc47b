// Messages on the terminal, whole lines at a time, from any thread; and the
// progress line that stands below them on a terminal, rewritten in place.
#pragma once

#include <cstdio>
#include <string>

namespace enc {

// Keeps what libraries write on their own (libmpg123's warnings on a
// damaged MP3, in English) from the user: standard error goes to /dev/null,
// and the program's messages and status line to a copy of the standard
// error it was given. Call once, at start, before any other thread.
void keepLibrariesQuiet();

// Writes the line and flushes it. A closed output (a reader that went away)
// loses the line and nothing else. The status line, when one is shown, is
// cleared first and drawn again below the message.
void printLine(std::FILE* stream, const std::string& line);

// True when standard error (the one the program was given) is a terminal:
// only then is a status line drawn.
bool stderrIsTerminal();

// The width of the terminal on standard error, in characters (80 when it
// cannot be known).
int terminalColumns();

// Draws `line` over the status line on standard error (a carriage return,
// the line, blanks over what is left of the previous one). `line` must fit
// the terminal's width and hold no control characters.
void showStatus(const std::string& line);

// Draws `line` over the status line for the last time and ends it: it stays
// on the terminal, and messages go below it again.
void endStatus(const std::string& line);

} // namespace enc
