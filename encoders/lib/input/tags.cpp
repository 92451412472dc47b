/*
 * Turns two kinds of title data, the strings libsndfile reports and the frames of a raw ID3v2 tag,
 * into the same trimmed UTF-8 fields. Either way bytes are first decoded to code points, then
 * cleaned() blanks control characters, trims and encodes the result through appendUtf8(). For
 * ID3v2, tagsFromId3v2() walks the frames and passes each known one to frameText() or
 * commentText(), which read strings through id3String(). preferred() then merges two sets field by
 * field. Nothing here keeps mutable state between calls, so readTags() and tagsFromId3v2() may run
 * in either order.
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

// The caller must pass a valid code point, as surrogates and values beyond U+10FFFF are not
// checked here. U+20AC takes the three-byte branch and becomes E2 82 AC.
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
        // i + extra is the index of the sequence's last byte, so this check keeps the loop below
        // inside the string when the text is cut off in mid-character.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= bytes.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        // The smallest value each length may encode, indexed by the count of continuation bytes.
        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives the
        // surrogate 0xD800 and F4 90 80 80 gives 0x110000, both refused too.
        constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            return std::nullopt;
        out += c;
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

// Cannot fail, which makes it the fallback when decodeUtf8() gives nothing. Byte 0x80 becomes
// U+20AC, 0xE9 stays U+00E9, and 0x81, which has no character, becomes U+FFFD.
std::u32string decodeWindows1252(const std::string& bytes)
{
    std::u32string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = (b >= 0x80 && b < 0xA0) ? kWindows1252[b - 0x80] : b;
        out += c == 0 ? U'\uFFFD' : c;
    }
    return out;
}

// UTF-8 of the text, control characters as blanks, blanks at either end dropped.
std::string cleaned(std::u32string text)
{
    for (char32_t& c : text) {
        if (c < 0x20 || c == 0x7F)
            c = U' ';
    }
    // Text of blanks alone must leave here, since the copy below needs a first and a last
    // character. A tab, "Hi" and a newline come out as "Hi"; blanks inside the text stay.
    const auto first = text.find_first_not_of(U' ');
    if (first == std::u32string::npos)
        return {};
    const auto last = text.find_last_not_of(U' ');
    std::string out;
    for (std::size_t i = first; i <= last; ++i)
        appendUtf8(out, text[i]);
    return out;
}

using Bytes = std::vector<unsigned char>;

// `count` is at most 4, or the high bytes would be shifted out; the bytes 00 01 02 give 258.
std::uint32_t bigEndian(const unsigned char* p, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

// Seven bits a byte, as ID3v2 writes its sizes.
std::uint32_t syncSafe(const unsigned char* p)
{
    // The top bit of each byte is masked off, so 00 00 02 01 is 2 * 128 + 1 = 257 and the result
    // stays below 2^28.
    return std::uint32_t(p[0] & 0x7F) << 21 | std::uint32_t(p[1] & 0x7F) << 14 | std::uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7Fu);
}

// Undoes the unsynchronisation of ID3v2: 0xFF 0x00 stands for 0xFF.
Bytes resynchronised(const unsigned char* p, std::size_t size)
{
    Bytes out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(p[i]);
        // One zero is dropped per 0xFF and is not looked at again, so FF 00 00 becomes FF 00. An
        // 0xFF that ends the data is kept.
        if (p[i] == 0xFF && i + 1 < size && p[i + 1] == 0x00)
            ++i;
    }
    return out;
}

// The first string of `size` bytes in an ID3v2 text encoding (0 Latin-1,
// 1 UTF-16 after a byte order mark, 2 UTF-16 big-endian, 3 UTF-8); `used`
// becomes the bytes it took, its terminator included.
std::u32string id3String(const unsigned char* p, std::size_t size, int encoding, std::size_t& used)
{
    std::u32string out;
    if (encoding == 0 || encoding == 3) {
        std::size_t n = 0;
        while (n < size && p[n] != 0)
            ++n;
        // Without a terminator n equals size, and the cap keeps `used` from pointing past the
        // data.
        used = std::min(size, n + 1);
        const std::string bytes(reinterpret_cast<const char*>(p), n);
        if (encoding == 3)
            return decodeUtf8(bytes).value_or(decodeWindows1252(bytes));
        for (unsigned char b : bytes)
            out += static_cast<char32_t>(b);
        return out;
    }
    bool little = false; // UTF-16 without a byte order mark: big-endian
    std::size_t i = 0;
    // The mark is looked for at each call, because the description and the text of a comment frame
    // each start with their own.
    if (encoding == 1 && size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        little = p[0] == 0xFF;
        i = 2;
    }
    const auto unit = [&](std::size_t at) {
        return static_cast<char32_t>(little ? p[at] | p[at + 1] << 8 : p[at] << 8 | p[at + 1]);
    };
    for (; i + 1 < size; i += 2) {
        char32_t c = unit(i);
        if (c == 0) {
            i += 2;
            break;
        }
        // A high surrogate followed by a low one makes one character: D83C DFB5 gives 0x10000 +
        // 0xF000 + 0x3B5 = U+1F3B5. The i + 3 test ensures the second unit is there; a surrogate
        // without its partner becomes U+FFFD, so appendUtf8() never gets one.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < size && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = U'\uFFFD';
        }
        out += c;
    }
    used = std::min(size, i);
    return out;
}

// The text of a text frame: its encoding byte, then its first string.
std::string frameText(const Bytes& data)
{
    if (data.empty() || data[0] > 3)
        return {};
    std::size_t used = 0;
    return cleaned(id3String(data.data() + 1, data.size() - 1, data[0], used));
}

// The text of a comment frame without a description (others carry data
// of players, such as "iTunNORM"), or nothing.
std::string commentText(const Bytes& data)
{
    // Byte 0 is the encoding and bytes 1 to 3 the language, so the description starts at 4 and the
    // text right after its terminator. In 00 "eng" 00 "Hi" the description is empty, `used` is 1
    // and the text starts at byte 5.
    if (data.size() < 4 || data[0] > 3)
        return {};
    std::size_t used = 0;
    const std::u32string description = id3String(data.data() + 4, data.size() - 4, data[0], used);
    if (!cleaned(description).empty())
        return {};
    return cleaned(id3String(data.data() + 4 + used, data.size() - 4 - used, data[0], used));
}

// "(17)" and "(17)Rock" of older tags: the number alone, or the name.
std::string genreText(std::string genre)
{
    if (genre.size() > 2 && genre[0] == '(') {
        const auto close = genre.find(')');
        // The digits must run right up to the bracket and there must be at least one, so "(RX)"
        // and "()x" are returned unchanged.
        if (close != std::string::npos && close > 1 &&
            genre.find_first_not_of("0123456789", 1) == close) {
            const std::string rest = cleaned(decodeUtf8(genre.substr(close + 1)).value_or(U""));
            return rest.empty() ? genre.substr(1, close - 1) : rest;
        }
    }
    return genre;
}

// Both empty() and preferred() go through this list: a field added to SoundTags but not here would
// be ignored by them.
constexpr std::string SoundTags::*kFields[] = {&SoundTags::title,   &SoundTags::artist, &SoundTags::album,
                                               &SoundTags::date,    &SoundTags::comment, &SoundTags::track,
                                               &SoundTags::genre};

} // namespace

bool SoundTags::empty() const
{
    for (auto field : kFields) {
        if (!(this->*field).empty())
            return false;
    }
    return true;
}

// A null pointer is accepted because sf_get_string() returns one for a string the file lacks. One
// malformed sequence sends the whole text to Windows-1252: 43 61 66 E9 is not UTF-8 and is read as
// "Café".
std::string tagText(const char* bytes)
{
    if (bytes == nullptr)
        return {};
    const std::string raw(bytes);
    std::optional<std::u32string> utf8 = decodeUtf8(raw);
    return cleaned(utf8 ? std::move(*utf8) : decodeWindows1252(raw));
}

// The handle must still be open. The texts are copied, so the result may outlive it.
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

SoundTags tagsFromId3v2(const std::vector<unsigned char>& tag)
{
    SoundTags tags;
    if (tag.size() < 10 || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3')
        return tags;
    const int version = tag[3];
    const unsigned flags = tag[5];
    // Version 2.2 had a compression of its own, never defined.
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40)))
        return tags;
    const std::size_t declared = syncSafe(&tag[6]);
    // The declared size leaves out the ten header bytes. Capping it to what is there lets a tag
    // that was cut short still give its complete frames.
    const std::size_t size = std::min(declared, tag.size() - 10);
    // Before 2.4 the whole tag is unsynchronised, in 2.4 frame by frame.
    const Bytes body = (flags & 0x80) && version < 4 ? resynchronised(&tag[10], size)
                                                     : Bytes(tag.begin() + 10, tag.begin() + 10 + static_cast<long>(size));
    std::size_t at = 0;
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) // an extended header
        at = version == 3 ? 4 + bigEndian(body.data(), 4) : syncSafe(body.data());

    const std::size_t idSize = version == 2 ? 3 : 4, headerSize = version == 2 ? 6 : 10;
    // A zero byte where a frame name should start is padding and ends the walk, as does a
    // remainder too short for a frame header.
    while (at + headerSize <= body.size() && body[at] != 0) {
        const std::string id(reinterpret_cast<const char*>(&body[at]), idSize);
        const unsigned char* h = &body[at];
        const std::size_t frameSize = version == 2 ? bigEndian(h + 3, 3) : version == 3 ? bigEndian(h + 4, 4) : syncSafe(h + 4);
        const unsigned format = version == 2 ? 0 : h[9];
        at += headerSize;
        // Comparing with the bytes left, rather than adding frameSize to `at`, cannot overflow;
        // the loop condition ensures `at` is not beyond the body here.
        if (frameSize > body.size() - at)
            break;
        const unsigned char* p = &body[at];
        // Moves on before the frame is examined, so that each `continue` below goes to the next
        // frame and not round the same one again.
        at += frameSize;

        // Compressed or encrypted frames are left aside; a group byte and a
        // length before the data are skipped.
        std::size_t skip = 0;
        if (version == 3) {
            if (format & 0xC0)
                continue;
            skip = (format & 0x20) ? 1 : 0;
        } else if (version == 4) {
            if (format & 0x0C)
                continue;
            skip = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
        }
        // Keeps frameSize - skip from wrapping round when a frame is shorter than the extra bytes
        // its flags announce.
        if (skip > frameSize)
            continue;
        Bytes data = version == 4 && ((format & 0x02) || (flags & 0x80)) ? resynchronised(p + skip, frameSize - skip)
                                                                          : Bytes(p + skip, p + frameSize);

        // The first text that is not empty wins. A comment frame with a description gives an empty
        // text and so leaves the field open for a later one.
        const auto set = [&](std::string& field, std::string text) {
            if (field.empty())
                field = std::move(text);
        };
        if (id == "TIT2" || id == "TT2")
            set(tags.title, frameText(data));
        else if (id == "TPE1" || id == "TP1")
            set(tags.artist, frameText(data));
        else if (id == "TALB" || id == "TAL")
            set(tags.album, frameText(data));
        else if (id == "TYER" || id == "TYE" || id == "TDRC")
            set(tags.date, frameText(data));
        else if (id == "TRCK" || id == "TRK")
            set(tags.track, frameText(data));
        else if (id == "TCON" || id == "TCO")
            set(tags.genre, genreText(frameText(data)));
        else if (id == "COMM" || id == "COM")
            set(tags.comment, commentText(data));
    }
    return tags;
}

SoundTags preferred(const SoundTags& first, const SoundTags& second)
{
    // Starting from a copy of `first` means that a field is replaced just when it is empty; it
    // stays empty if `second` has none either.
    SoundTags tags = first;
    for (auto field : kFields) {
        if ((tags.*field).empty())
            tags.*field = second.*field;
    }
    return tags;
}

} // namespace enc
