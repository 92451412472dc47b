// The source's tags in the MP3: read back from its ID3v2 tag, accents and
// all, with the exact length of the sound still given by the information
// frame after the tag.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace enctest {

struct TagCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args; // "{in}" and "{out}" stand for the source and the MP3
    const char* file;              // the source's name: its format comes from `sound`
    Sound sound;
    std::map<std::string, std::string> frames; // the tag's text frames and comment; none: no tag
    std::string id3Chunk = {};                 // an ID3v2 tag added to the source in a chunk of its own
};

// Bytes of an ID3v2 tag, as other programs write them into WAV and AIFF files.
std::string bigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string syncSafe(std::uint32_t v)
{
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F), static_cast<char>((v >> 7) & 0x7F),
            static_cast<char>(v & 0x7F)};
}
// UTF-8 to UTF-16 (little-endian after a byte order mark, or big-endian).
std::string utf16(const std::string& utf8, bool littleEndian = true)
{
    std::string out = littleEndian ? "\xFF\xFE" : "";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += 1 + static_cast<std::size_t>(extra);
        std::vector<char16_t> units;
        if (c >= 0x10000)
            units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        else
            units = {static_cast<char16_t>(c)};
        for (char16_t u : units) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
        }
    }
    return out;
}
// A text frame's data: its encoding byte (0 Latin-1, 1 UTF-16, 2 UTF-16
// big-endian, 3 UTF-8), then the text's bytes.
std::string encoded(int encoding, const std::string& bytes)
{
    return std::string(1, static_cast<char>(encoding)) + bytes;
}
std::string id3Frame(int version, const std::string& id, const std::string& data)
{
    const auto size = static_cast<std::uint32_t>(data.size());
    return id + (version == 4 ? syncSafe(size) : bigEndian32(size)) + std::string(2, '\0') + data;
}
std::string id3Tag(int version, const std::vector<std::string>& frames)
{
    std::string body;
    for (const std::string& f : frames)
        body += f;
    body += std::string(16, '\0'); // padding
    return "ID3" + std::string{static_cast<char>(version), 0, 0} + syncSafe(static_cast<std::uint32_t>(body.size())) + body;
}

// Adds `tag` to the sound file as an "id3 " chunk (WAV) or "ID3 " chunk (AIFF).
void addId3Chunk(const fs::path& file, const std::string& tag)
{
    std::string bytes = slurp(file);
    const bool aiff = bytes.compare(0, 4, "FORM") == 0;
    const auto size = static_cast<std::uint32_t>(tag.size());
    std::string sizeBytes = bigEndian32(size);
    if (!aiff)
        std::reverse(sizeBytes.begin(), sizeBytes.end());
    bytes += (aiff ? "ID3 " : "id3 ") + sizeBytes + tag + (size % 2 ? std::string(1, '\0') : std::string());
    std::string whole = bigEndian32(static_cast<std::uint32_t>(bytes.size() - 8));
    if (!aiff)
        std::reverse(whole.begin(), whole.end());
    bytes.replace(4, 4, whole);
    writeText(file, bytes);
}

using Tags = CaseTest<TagCase>;

TEST_P(Tags, AreCarriedIntoTheMp3)
{
    const TagCase& c = GetParam();
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / c.file, c.sound);
    writeSound(dir / c.file, c.sound);
    if (!c.id3Chunk.empty())
        addId3Chunk(dir / c.file, c.id3Chunk);
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a == "{in}")
            a = c.file;
        else if (a == "{out}")
            a = "son.mp3";
        args.push_back(a);
    }
    const Outcome r = run(*c.program, args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const fs::path mp3 = dir / "son.mp3";
    const Id3Tag tag = readId3Tag(mp3);
    EXPECT_EQ(tag.tagged, !c.frames.empty());
    std::map<std::string, std::string> frames = tag.frames;
    frames.erase("TSSE"); // the encoder's name, in every tag
    EXPECT_EQ(frames, c.frames);

    const Mp3Headers h = readHeaders(mp3);
    EXPECT_TRUE(h.clean);
    EXPECT_EQ(h.bitrates.size(), 1u);
    expectSoundsLike(mp3, dir / "ref" / c.file, soundcheck::sameChannels(pitchesOf(c.sound)));
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

const std::map<int, std::string> kEveryField{
    {SF_STR_TITLE, "Élégie à la lumière 🎵"}, {SF_STR_ARTIST, "Gabriel Fauré"},
    {SF_STR_ALBUM, "Mélodies"},               {SF_STR_DATE, "1883-05-01"},
    {SF_STR_COMMENT, "Œuvre n° 24 — « essai »"}, {SF_STR_TRACKNUMBER, "3/12"},
    {SF_STR_GENRE, "Chanson française"}};

INSTANTIATE_TEST_SUITE_P(
    Encoders, Tags,
    testing::Values(
        // -delete: the read-back finds the sound after the tag.
        TagCase{"wav_every_field",
                &kBladeEnc,
                {"-delete", "{in}"},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {}, kEveryField},
                {{"TIT2", "Élégie à la lumière 🎵"},
                 {"TPE1", "Gabriel Fauré"},
                 {"TALB", "Mélodies"},
                 {"TYER", "1883"},
                 {"COMM", "Œuvre n° 24 — « essai »"},
                 {"TRCK", "3/12"},
                 {"TCON", "Chanson française"}}},
        TagCase{"aiff_name_author_annotation",
                &kPlugger,
                {"-b", "160", "{in}", "{out}"},
                "son.aiff",
                {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, 1.0, 0.5, 0, {}, kEveryField},
                {{"TIT2", "Élégie à la lumière 🎵"}, {"TPE1", "Gabriel Fauré"}, {"COMM", "Œuvre n° 24 — « essai »"}}},
        // Older tools write Windows-1252 (Latin-1) into LIST/INFO.
        TagCase{"wav_windows_1252",
                &kBladeEnc,
                {"{in}", "{out}", "-br", "128000"},
                "son.wav",
                {kWav16, 1, 44100, 1.0, 0.5, 0, {}, {{SF_STR_TITLE, "Fa\xfbr\xe9 : \x93Requiem\x94"}, {SF_STR_ARTIST, "Ren\xe9"}}},
                {{"TIT2", "Faûré : “Requiem”"}, {"TPE1", "René"}}},
        // A year found inside a date, a track that is no number left out, a
        // genre of the ID3 list by its number, blanks trimmed.
        TagCase{"wav_loose_fields",
                &kBladeEnc,
                {"-64", "{in}", "-outdir=."},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {},
                 {{SF_STR_TITLE, "  Titre  "}, {SF_STR_DATE, "le 1er mai 2024"}, {SF_STR_TRACKNUMBER, "face A"},
                  {SF_STR_GENRE, "17"}}},
                {{"TIT2", "Titre"}, {"TYER", "2024"}, {"TCON", "Rock"}}},
        // MPEG-2.5 frames after the tag.
        TagCase{"low_rate_mono",
                &kPlugger,
                {"-b", "32", "{in}", "{out}"},
                "son.wav",
                {kWav16, 1, 8000, 2.0, 0.5, 0, {}, {{SF_STR_TITLE, "Été"}}},
                {{"TIT2", "Été"}}},
        // An ID3v2.3 tag in an "id3 " chunk says more than LIST/INFO, which
        // fills what it leaves out; comments of players (with a description)
        // are not the comment.
        TagCase{"wav_id3_chunk",
                &kBladeEnc,
                {"{in}"},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {}, {{SF_STR_TITLE, "Titre de LIST"}, {SF_STR_ALBUM, "Album de LIST"}}},
                {{"TIT2", "Élégie 🎵"}, {"TPE1", "Fauré"}, {"TALB", "Album de LIST"}, {"TYER", "1999"},
                 {"TCON", "Rock"}, {"COMM", "Œuvre"}},
                id3Tag(3, {id3Frame(3, "TIT2", encoded(1, utf16("Élégie 🎵"))), id3Frame(3, "TPE1", encoded(0, "Faur\xE9")),
                           id3Frame(3, "TYER", encoded(0, "1999")), id3Frame(3, "TCON", encoded(0, "(17)")),
                           id3Frame(3, "COMM", encoded(1, "eng" + utf16("iTunNORM") + std::string(2, '\0') + utf16(" 0000 0001"))),
                           id3Frame(3, "COMM", encoded(1, "eng" + utf16("") + std::string(2, '\0') + utf16("Œuvre")))})},
        // ID3v2.4 in an AIFF "ID3 " chunk: UTF-8, UTF-16 big-endian, a full date.
        TagCase{"aiff_id3_chunk",
                &kPlugger,
                {"-b", "128", "{in}", "{out}"},
                "son.aiff",
                {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
                {{"TIT2", "Été à Zürich"}, {"TPE1", "Zoë"}, {"TYER", "2021"}, {"TRCK", "7/9"}},
                id3Tag(4, {id3Frame(4, "TIT2", encoded(3, "Été à Zürich")), id3Frame(4, "TPE1", encoded(2, utf16("Zoë", false))),
                           id3Frame(4, "TDRC", encoded(3, "2021-07-14")), id3Frame(4, "TRCK", encoded(3, "7/9"))})},
        // A frame that claims more than the tag holds ends the reading;
        // nothing else goes wrong.
        TagCase{"wav_broken_id3_chunk",
                &kBladeEnc,
                {"{in}"},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {}, {{SF_STR_TITLE, "Titre"}}},
                {{"TIT2", "Titre"}},
                id3Tag(3, {"TPE1" + bigEndian32(0x7FFFFFF0) + std::string(2, '\0') + encoded(0, "Personne")})},
        TagCase{"wav_without_tags", &kBladeEnc, {"{in}"}, "son.wav", {kWav16, 2, 44100}, {}},
        TagCase{"wav_with_blank_tags_only",
                &kPlugger,
                {"-b", "128", "{in}", "{out}"},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {}, {{SF_STR_TITLE, "   "}}},
                {}}),
    CaseName());

} // namespace enctest
