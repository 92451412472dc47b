// The source's tags in the MP3: read back from its ID3v2 tag, accents and
// all, with the exact length of the sound still given by the information
// frame after the tag.
#include "support.h"

#include <gtest/gtest.h>

namespace enctest {

struct TagCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> args; // "{in}" and "{out}" stand for the source and the MP3
    const char* file;              // the source's name: its format comes from `sound`
    Sound sound;
    std::map<std::string, std::string> frames; // the tag's text frames and comment; none: no tag
};

using Tags = CaseTest<TagCase>;

TEST_P(Tags, AreCarriedIntoTheMp3)
{
    const TagCase& c = GetParam();
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / c.file, c.sound);
    writeSound(dir / c.file, c.sound);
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
        TagCase{"wav_without_tags", &kBladeEnc, {"{in}"}, "son.wav", {kWav16, 2, 44100}, {}},
        TagCase{"wav_with_blank_tags_only",
                &kPlugger,
                {"-b", "128", "{in}", "{out}"},
                "son.wav",
                {kWav16, 2, 44100, 1.0, 0.5, 0, {}, {{SF_STR_TITLE, "   "}}},
                {}}),
    CaseName());

} // namespace enctest
