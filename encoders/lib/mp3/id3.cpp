#include "id3.h"

#include <lame/lame.h>

#include <cctype>
#include <string>

namespace enc {
namespace {

// UTF-8 text as libmp3lame takes it: UTF-16 in the machine's byte order,
// after a byte order mark, ended by a zero.
std::vector<unsigned short> utf16(const std::string& text)
{
    std::vector<unsigned short> out{0xFEFF};
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += 1 + static_cast<std::size_t>(extra);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<unsigned short>(0xD800 + (c >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(c));
        }
    }
    out.push_back(0);
    return out;
}

// The first four digits in a row ("2024" of "2024-05-01" or "01/05/2024"),
// or nothing.
std::string yearOf(const std::string& date)
{
    for (std::size_t i = 0; i + 4 <= date.size(); ++i) {
        std::size_t n = 0;
        while (i + n < date.size() && std::isdigit(static_cast<unsigned char>(date[i + n])))
            ++n;
        if (n == 4)
            return date.substr(i, 4);
        i += n;
    }
    return {};
}

// "3" or "3/12"; nothing else is a track number.
bool isTrackNumber(const std::string& track)
{
    const auto slash = track.find('/');
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 4 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    return slash == std::string::npos ? digits(track) : digits(track.substr(0, slash)) && digits(track.substr(slash + 1));
}

void setText(lame_global_flags* lame, const char* frame, const std::string& text)
{
    if (!text.empty())
        id3tag_set_textinfo_utf16(lame, frame, utf16(text).data());
}

} // namespace

void setId3Tags(lame_global_flags* lame, const SoundTags& tags)
{
    if (tags.empty())
        return;
    id3tag_init(lame);
    id3tag_v2_only(lame);
    setText(lame, "TIT2", tags.title);
    setText(lame, "TPE1", tags.artist);
    setText(lame, "TALB", tags.album);
    setText(lame, "TYER", yearOf(tags.date));
    if (isTrackNumber(tags.track))
        setText(lame, "TRCK", tags.track);
    // A genre of the ID3 list (by name or number) is written by its name.
    setText(lame, "TCON", tags.genre);
    if (!tags.comment.empty()) {
        // The language of the comment is not known.
        id3tag_set_comment_utf16(lame, "XXX", utf16("").data(), utf16(tags.comment).data());
    }
}

std::vector<unsigned char> id3v2Tag(lame_global_flags* lame)
{
    const std::size_t size = lame_get_id3v2_tag(lame, nullptr, 0);
    std::vector<unsigned char> tag(size);
    if (size == 0 || lame_get_id3v2_tag(lame, tag.data(), tag.size()) != size)
        tag.clear();
    return tag;
}

} // namespace enc
