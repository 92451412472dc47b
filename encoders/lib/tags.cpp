/*
 * Reads the tags of a sound file opened with libsndfile and turns each into trimmed UTF-8.
 * readTags hands every string to tagText, which decodes the bytes to code points, strictly as
 * UTF-8 first and as Windows-1252 if that fails. Blanking and trimming then work on whole code
 * points, and appendUtf8 encodes what remains. Nothing is shared between calls.
 */
#include "tags.h"

#include <cstdint>
#include <optional>

namespace enc {
namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where it has no character.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Does no range check: both decoders yield only code points that UTF-8 can hold. For example
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of well-formed UTF-8 (no overlong forms, no surrogates),
// or nothing.
std::optional<std::u32string> decodeUtf8(const std::string& bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int extra;
        char32_t c;
        if (b < 0x80) {
            extra = 0, c = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            extra = 1, c = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            extra = 2, c = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            extra = 3, c = b & 0x07;
        } else {
            return std::nullopt;
        }
        // The last continuation byte sits at i + extra, so that index must lie inside the string:
        // a three-byte lead at index 1 of 3 bytes is refused.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= bytes.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        // Indexed by the number of continuation bytes, the smallest value that needs that many. E0
        // 80 80 decodes to 0, below 0x800, and is refused as overlong.
        constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            return std::nullopt;
        out += c;
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

std::u32string decodeWindows1252(const std::string& bytes)
{
    std::u32string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = (b >= 0x80 && b < 0xA0) ? kWindows1252[b - 0x80] : b;
        // The five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the replacement
        // character, so this decoder cannot fail.
        out += c == 0 ? U'\uFFFD' : c;
    }
    return out;
}

} // namespace

bool SoundTags::empty() const
{
    for (const std::string* s : {&title, &artist, &album, &date, &comment, &track, &genre}) {
        if (!s->empty())
            return false;
    }
    return true;
}

std::string tagText(const char* bytes)
{
    // libsndfile returns null for a tag the file lacks, and std::string must not be built from
    // null.
    if (bytes == nullptr)
        return {};
    const std::string raw(bytes);
    std::optional<std::u32string> utf8 = decodeUtf8(raw);
    std::u32string text = utf8 ? std::move(*utf8) : decodeWindows1252(raw);
    for (char32_t& c : text) {
        if (c < 0x20 || c == 0x7F)
            c = U' ';
    }
    const auto first = text.find_first_not_of(U' ');
    // Text that is empty or all blanks ends here; past this point a non-blank exists, so first <=
    // last holds.
    if (first == std::u32string::npos)
        return {};
    const auto last = text.find_last_not_of(U' ');
    std::string out;
    for (std::size_t i = first; i <= last; ++i)
        appendUtf8(out, text[i]);
    return out;
}

SoundTags readTags(SNDFILE* sound)
{
    SoundTags tags;
    const auto get = [sound](int which) { return tagText(sf_get_string(sound, which)); };
    tags.title = get(SF_STR_TITLE);
    tags.artist = get(SF_STR_ARTIST);
    tags.album = get(SF_STR_ALBUM);
    tags.date = get(SF_STR_DATE);
    tags.comment = get(SF_STR_COMMENT);
    tags.track = get(SF_STR_TRACKNUMBER);
    tags.genre = get(SF_STR_GENRE);
    return tags;
}

} // namespace enc
