/*
 * Carries progress events as lines of text: a word, tab-separated fields and a newline. The
 * writing side builds an Event with start, progress, done or failed and passes it to format. The
 * reading side gives its bytes, in pieces of any size, to LineReader::append, takes lines from
 * nextLine until there is none, since one piece may hold several, and passes each to parse.
 * Escaped fields hold no raw tab or newline, which is why lines and fields can be split before
 * anything is decoded.
 */
#include "progressline.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace progressline {
namespace {

// Indexed by the value of Kind, and kindOf casts the index back, so the order here must be that of
// the enumeration.
constexpr std::string_view kWords[] = {"start", "progress", "done", "failed"};

std::string_view wordOf(Kind kind)
{
    return kWords[static_cast<int>(kind)];
}

std::optional<Kind> kindOf(std::string_view word)
{
    for (int i = 0; i < 4; ++i) {
        if (kWords[i] == word)
            return static_cast<Kind>(i);
    }
    return std::nullopt;
}

// A whole decimal number, digits only, no larger than `limit`.
std::optional<long> wholeNumber(std::string_view text, long limit)
{
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so a long run of digits is refused before the value can grow
        // far past the limit. With a limit of 100, "105" is refused at its last digit; "007" is
        // accepted as 7.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

} // namespace

Event start(std::string input)
{
    return {Kind::Start, std::move(input), {}, 0};
}

Event progress(int permille)
{
    return {Kind::Progress, {}, {}, permille};
}

Event done(std::string input, std::string output)
{
    return {Kind::Done, std::move(input), std::move(output), 0};
}

Event failed(std::string input, std::string reason)
{
    return {Kind::Failed, std::move(input), std::move(reason), 0};
}

std::string escape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        // The backslash is doubled so that a field holding a backslash followed by "t" does not
        // come back as a tab.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::optional<std::string> unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // escape leaves no raw tab or newline, so a field with one was not written by it and is
        // refused.
        if (c == '\t' || c == '\n')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the field has none
        // and makes it invalid.
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::string format(const Event& event)
{
    std::string line(wordOf(event.kind));
    switch (event.kind) {
    case Kind::Progress:
        line += '\t';
        // parse refuses numbers above kWholeRun and anything with a minus sign, so the clamp keeps
        // the line readable.
        line += std::to_string(std::clamp(event.permille, 0, kWholeRun));
        break;
    case Kind::Start:
        line += '\t';
        line += escape(event.input);
        break;
    case Kind::Done:
    case Kind::Failed:
        line += '\t';
        line += escape(event.input);
        line += '\t';
        line += escape(event.detail);
        break;
    }
    line += '\n';
    return line;
}

std::optional<Event> parse(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        // "done", "a.wav" and "a.mp3" joined by tabs give three fields. Even an empty line gives
        // one, empty field, so fields[0] exists below and kindOf refuses it.
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos)
            break;
        from = tab + 1;
    }
    const std::optional<Kind> kind = kindOf(fields[0]);
    if (!kind)
        return std::nullopt;
    const std::size_t expected = (*kind == Kind::Start || *kind == Kind::Progress) ? 2 : 3;
    // The number of fields must be exact: a missing or an extra one makes the whole line invalid.
    if (fields.size() != expected)
        return std::nullopt;

    Event event;
    event.kind = *kind;
    if (*kind == Kind::Progress) {
        const std::optional<long> permille = wholeNumber(fields[1], kWholeRun);
        if (!permille)
            return std::nullopt;
        event.permille = static_cast<int>(*permille);
        return event;
    }
    std::optional<std::string> input = unescape(fields[1]);
    if (!input)
        return std::nullopt;
    event.input = std::move(*input);
    if (expected == 3) {
        std::optional<std::string> detail = unescape(fields[2]);
        if (!detail)
            return std::nullopt;
        event.detail = std::move(*detail);
    }
    return event;
}

// Gives nothing for a null or empty text, a sign, a space, or a number too large for an int.
std::optional<int> descriptorFrom(const char* value)
{
    if (value == nullptr)
        return std::nullopt;
    const std::optional<long> number = wholeNumber(value, INT_MAX);
    if (!number)
        return std::nullopt;
    return static_cast<int>(*number);
}

void LineReader::append(std::string_view bytes)
{
    // Drop what was already handed out before the buffer grows.
    if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
        // Erasing moves the remaining bytes to the front, so it waits until at least half the
        // buffer is used up instead of being done at each call.
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineReader::nextLine()
{
    for (;;) {
        const std::size_t end = buffer_.find('\n', consumed_);
        if (end == std::string::npos) {
            // An unfinished line already too long is thrown away, which bounds the memory it
            // takes. skipping_ remembers that the bytes up to the next newline still belong to it.
            if (buffer_.size() - consumed_ > kMaxLineBytes) {
                buffer_.clear();
                consumed_ = 0;
                skipping_ = true;
            }
            return std::nullopt;
        }
        // Drops the tail of a line being skipped, however short, and a complete line over the
        // limit; one of exactly kMaxLineBytes is kept. After a dropped line the loop goes on to
        // the next.
        const bool keep = !skipping_ && end - consumed_ <= kMaxLineBytes;
        std::string line = keep ? buffer_.substr(consumed_, end - consumed_) : std::string();
        consumed_ = end + 1;
        skipping_ = false;
        // An empty line is returned as an empty string, which differs from the nothing that means
        // more bytes are needed.
        if (keep)
            return line;
    }
}

} // namespace progressline
