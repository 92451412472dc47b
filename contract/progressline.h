// The progress channel between an encoder and the window that started it.
//
// When the environment variable ENCODEUR_PROGRESS_FD holds the number of an
// open file descriptor, the encoder writes one event a line to it, UTF-8,
// fields separated by a tab:
//   start<TAB>INPUT             an input begins
//   progress<TAB>PERMILLE       how far the whole run has got, 0 to 1000
//   done<TAB>INPUT<TAB>OUTPUT   the input's MP3 is in place
//   failed<TAB>INPUT<TAB>REASON the input was not encoded, and why
// In a field a backslash is written "\\", a tab "\t" and a line feed "\n",
// so one event is always one line of at most three fields, whatever the
// names hold. Names are passed on byte for byte otherwise.
//
// Plain C++, no Qt: the encoders, the window's core and the test stub all
// build on this one definition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace progressline {

inline constexpr const char* kDescriptorVariable = "ENCODEUR_PROGRESS_FD";
inline constexpr int kWholeRun = 1000;  // permille of a finished run

enum class Kind { Start, Progress, Done, Failed };

struct Event {
    Kind kind = Kind::Progress;
    std::string input;   // start, done, failed
    std::string detail;  // done: the output; failed: the reason
    int permille = 0;    // progress

    bool operator==(const Event&) const = default;
};

Event start(std::string input);
Event progress(int permille);
Event done(std::string input, std::string output);
Event failed(std::string input, std::string reason);

// One field written for a line, and read back. Reading refuses a raw tab or
// line feed, an unknown escape and a lone backslash at the end.
std::string escape(std::string_view field);
std::optional<std::string> unescape(std::string_view field);

// The event as one line, ending in "\n". A progress value outside 0..1000
// is written as the nearest bound.
std::string format(const Event& event);

// One line, without its "\n", read back into an event; nothing for a line
// that is not exactly one of the four forms (unknown word, wrong number of
// fields, bad escape, a progress value that is not a whole number from 0 to
// 1000). A reader skips such lines.
std::optional<Event> parse(std::string_view line);

// The descriptor number held by the variable's value: digits only, no sign
// or blanks, at most INT_MAX. Whether it is open is the writer's to find out.
std::optional<int> descriptorFrom(const char* value);

// Cuts a stream of bytes, arriving in pieces of any size, into lines. A
// line longer than kMaxLineBytes is dropped whole, so a writer that never
// ends its line cannot make the reader grow without bound.
class LineReader {
public:
    static constexpr std::size_t kMaxLineBytes = 1 << 16;

    void append(std::string_view bytes);
    // The next complete line without its "\n", or nothing until one is complete.
    std::optional<std::string> nextLine();

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
    bool skipping_ = false;  // inside a line too long to keep
};

} // namespace progressline
