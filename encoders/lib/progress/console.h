// Messages on the terminal, whole lines at a time, from any thread; and the
// progress line that stands below them on a terminal, rewritten in place.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace enc {

// Keeps what libraries write on their own (libmpg123's warnings on a
// damaged MP3, in English) from the user: standard error goes to /dev/null,
// and the program's messages and status line to a copy of the standard
// error it was given. Call once, at start, before any other thread.
void keepLibrariesQuiet();

// Text as a terminal may be given it, whatever a file name put in it: every
// control character (C0, DEL, C1) and every byte that is not valid UTF-8
// written as a backslash escape, as "ls -b" does: \a \b \t \n \v \f \r by
// name, the others in octal ("\033" for ESC, "\302\233" for the C1 CSI,
// "\351" for a Latin-1 "é"), and a backslash as "\\", so that what is
// shown tells the name's bytes exactly. Valid UTF-8 is kept as it is.
std::string escapedForTerminal(std::string_view text);

// Writes the line and flushes it, escapedForTerminal() applied to all of
// it: a name anywhere in a message (in a reason from deep in the encoding
// too) cannot move the cursor, change the title or end the line. A closed
// output (a reader that went away) loses the line and nothing else. The
// status line, when one is shown, is cleared first and drawn again below
// the message.
void printLine(std::FILE* stream, const std::string& line);

// The program's own texts of several lines (help, version), as they are.
void printText(std::FILE* stream, const std::string& text);

// Writes `line` and a line feed on standard error without allocating
// anything: the last word of a program out of memory.
void printLastWord(const char* line);

// True when standard error (the one the program was given) is a terminal:
// only then is a status line drawn.
bool stderrIsTerminal();

// The width of the terminal on standard error, in characters (80 when it
// cannot be known).
int terminalColumns();

// Draws `line` over the status line on standard error (a carriage return,
// the line, blanks over what is left of the previous one). `line` must fit
// the terminal's width and hold no control characters: a name in it is
// passed through escapedForTerminal() before it is cut to fit.
void showStatus(const std::string& line);

// Draws `line` over the status line for the last time and ends it: it stays
// on the terminal, and messages go below it again.
void endStatus(const std::string& line);

} // namespace enc
