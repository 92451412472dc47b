// What the encoders make of the names they are given: patterns and literal
// names, "-" and "--", one file named in two ways, outputs that are inputs.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace enctest {

class Names : public testing::Test {
protected:
    TempFolder dir;
};

TEST_F(Names, PatternsAreExpandedInTheCurrentFolderIgnoringCase)
{
    fs::create_directory(dir / "sons");
    fs::create_directory(dir / "mp3");
    for (const char* name : {"a.wav", "B.WAV", "c.aiff", "d.AIF", "-e.wav", ".cache.wav"})
        writeSound(dir / "sons" / name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3});
    writeText(dir / "sons" / "notes.txt", "pas du son");

    const Outcome r = run(kBladeEnc, {"-quit", "*.wav", "*.aif", "-outdir=../mp3"}, dir / "sons");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(dir / "mp3"), (std::set<std::string>{"a.mp3", "B.mp3", "c.mp3", "d.mp3", "-e.mp3"}));
    EXPECT_EQ(filesIn(dir / "sons").size(), 7u);
}

// A name that names a file is that file; only a pattern that names no file
// is expanded; after "--" every name is a file; "-" is a file too.
struct NameCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> sounds; // written in the folder first
    std::vector<std::string> args;
    int exitCode;
    std::set<std::string> after; // the folder's files afterwards
};

using NameCases = CaseTest<NameCase>;

TEST_P(NameCases, NameTheFilesTheyName)
{
    const NameCase& c = GetParam();
    const Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3};
    fs::create_directory(dir / "ref");
    writeSound(dir / "ref" / "son.wav", sound);
    for (const std::string& name : c.sounds)
        writeSound(dir / name, sound);
    const Outcome r = run(*c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(filesIn(dir.path()), c.after);
    for (const std::string& name : c.after) {
        if (name.ends_with(".mp3"))
            expectSoundsLike(dir / name, dir / "ref" / "son.wav", soundcheck::sameChannels(pitchesOf(sound)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, NameCases,
    testing::Values(
        NameCase{"bladeenc_dash_is_a_file", &kBladeEnc, {"-"}, {"-"}, 0, {"-", "-.mp3"}},
        NameCase{"l3enc_dash_is_a_file", &kBladeEnc, {"-"}, {"-", "out.mp3", "-br", "128000"}, 0, {"-", "out.mp3"}},
        NameCase{"plugger_dash_is_a_file", &kPlugger, {"-"}, {"-b", "128", "-", "out.mp3"}, 0, {"-", "out.mp3"}},
        NameCase{"question_mark_in_an_existing_name",
                 &kBladeEnc,
                 {"Qui?.wav", "Quia.wav", "QUIB.WAV"},
                 {"-delete", "Qui?.wav"},
                 0,
                 {"Qui?.mp3", "Quia.wav", "QUIB.WAV"}},
        NameCase{"star_in_an_existing_name", &kBladeEnc, {"*.wav", "a.wav"}, {"*.wav"}, 0, {"*.mp3", "*.wav", "a.wav"}},
        NameCase{"brackets_in_an_existing_name", &kBladeEnc, {"[a].wav", "a.wav"}, {"[a].wav"}, 0, {"[a].mp3", "[a].wav", "a.wav"}},
        NameCase{"brackets_as_a_pattern",
                 &kBladeEnc,
                 {"a.wav", "b.wav", "c.wav"},
                 {"[ab].wav"},
                 0,
                 {"a.mp3", "a.wav", "b.mp3", "b.wav", "c.wav"}},
        NameCase{"no_pattern_after_double_dash", &kBladeEnc, {"a.wav"}, {"--", "*.wav"}, 1, {"a.wav"}},
        NameCase{"no_switch_after_double_dash", &kBladeEnc, {"-delete"}, {"--", "-delete"}, 0, {"-delete", "-delete.mp3"}},
        NameCase{"plugger_names_after_double_dash", &kPlugger, {"-a.wav"}, {"-b", "128", "--", "-a.wav", "-a.mp3"}, 0,
                 {"-a.wav", "-a.mp3"}},
        NameCase{"a_pattern_matching_nothing", &kBladeEnc, {"a.wav"}, {"-delete", "*.aif"}, 1, {"a.wav"}},
        // The window's "all files" sends both patterns, whatever the folder
        // holds: what matches is encoded, the other pattern makes it no
        // success (the window judges by the file the user chose).
        NameCase{"one_of_two_patterns_matching", &kBladeEnc, {"a.wav"}, {"*.wav", "*.aif"}, 1, {"a.wav", "a.mp3"}}),
    CaseName());

// One output, however it is spelled, is written once: by the first input
// that claims it. The same source, however it is spelled, is encoded once.
struct ClashCase {
    const char* name;
    std::vector<std::string> args; // "{dir}" stands for the test folder
    int exitCode;
    std::set<std::string> after;
    std::string symlink = {};  // a symbolic link to a.wav, when named
    std::string hardLink = {}; // a second name of a.wav, when named
};

using Clashes = CaseTest<ClashCase>;

TEST_P(Clashes, WriteEachOutputOnce)
{
    const ClashCase& c = GetParam();
    const Sound mono{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5};
    writeSound(dir / "a.wav", mono);
    writeSound(dir / "a.aif", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 0.5});
    fs::create_directory(dir / "sous");
    writeSound(dir / "sous" / "mono.wav", mono);
    if (!c.symlink.empty())
        fs::create_symlink("a.wav", dir / c.symlink);
    if (!c.hardLink.empty())
        fs::create_hard_link(dir / "a.wav", dir / c.hardLink);
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a.starts_with("{dir}"))
            a.replace(0, 5, dir.path().string());
        args.push_back(a);
    }

    const Outcome r = run(kBladeEnc, args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(filesIn(dir.path()), c.after);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out; // one encoding
    if (c.exitCode != 0) {
        EXPECT_NE(r.err.find("a.aif"), std::string::npos) << r.err;
    }
    // The mono a.wav won.
    expectSoundsLike(dir / "a.mp3", dir / "sous" / "mono.wav", soundcheck::sameChannels(pitchesOf(mono)));
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Clashes,
    testing::Values(ClashCase{"later_input_same_output", {"-delete", "a.wav", "a.aif"}, 1, {"a.aif", "a.mp3"}},
                    ClashCase{"same_output_spelled_with_a_dot", {"-delete", "a.wav", "./a.aif"}, 1, {"a.aif", "a.mp3"}},
                    ClashCase{"same_output_through_a_parent", {"-delete", "a.wav", "sous/../a.aif"}, 1, {"a.aif", "a.mp3"}},
                    ClashCase{"same_source_through_a_pattern", {"-delete", "a.wav", "*.WAV"}, 0, {"a.aif", "a.mp3"}},
                    ClashCase{"same_source_spelled_with_a_dot", {"-delete", "a.wav", "./a.wav"}, 0, {"a.aif", "a.mp3"}},
                    ClashCase{"same_source_absolute", {"a.wav", "{dir}/a.wav"}, 0, {"a.aif", "a.mp3", "a.wav"}},
                    // One file, two names: encoded once, deleted once (the
                    // link the user named second stays, leading nowhere).
                    ClashCase{"same_source_through_a_symbolic_link", {"-delete", "a.wav", "lien.wav"}, 0, {"a.aif", "a.mp3"},
                              "lien.wav"},
                    ClashCase{"same_source_through_a_hard_link", {"-delete", "a.wav", "dur.wav"}, 0,
                              {"a.aif", "a.mp3", "dur.wav"}, "", "dur.wav"}),
    CaseName());

// An output that is one of the run's inputs, however it is named, is
// refused before anything is written: every file stays as it was.
struct SelfCase {
    const char* name;
    const std::string* program;
    std::vector<std::string> sounds; // sound files written first (whatever their name)
    std::vector<std::string> args;
    std::string hardLink = {}; // a second name for the first sound, when given
};

using OutputsThatAreInputs = CaseTest<SelfCase>;

TEST_P(OutputsThatAreInputs, AreRefusedAndChangeNothing)
{
    const SelfCase& c = GetParam();
    for (std::size_t i = 0; i < c.sounds.size(); ++i)
        writeSound(dir / c.sounds[i], {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3 + 0.1 * static_cast<double>(i)});
    if (!c.hardLink.empty())
        fs::create_hard_link(dir / c.sounds.front(), dir / c.hardLink);
    const auto before = contentsOf(dir.path());

    const Outcome r = run(*c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("sortie"), std::string::npos) << r.err;
    EXPECT_TRUE(contentsOf(dir.path()) == before) << "files changed";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, OutputsThatAreInputs,
    testing::Values(SelfCase{"plugger_input_as_output", &kPlugger, {"x.wav"}, {"-b", "128", "x.wav", "x.wav"}},
                    SelfCase{"l3enc_input_spelled_otherwise", &kBladeEnc, {"x.wav"}, {"x.wav", "./x.wav", "-br", "128000"}},
                    SelfCase{"bladeenc_source_named_like_its_mp3", &kBladeEnc, {"chanson.mp3"}, {"-delete", "-160", "chanson.mp3"}},
                    SelfCase{"bladeenc_output_is_a_later_input", &kBladeEnc, {"x.wav", "x.mp3"}, {"-delete", "x.wav", "x.mp3"}},
                    SelfCase{"plugger_output_is_a_hard_link", &kPlugger, {"x.wav"}, {"-b", "128", "x.wav", "lien.mp3"}, "lien.mp3"}),
    CaseName());

} // namespace enctest
