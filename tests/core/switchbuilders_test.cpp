/*
 * Checks the command-line fragments that BuildAllSwitches derives from an EncoderSettings and
 * leaves in the string fields of a JobState. Each table row starts from the start-up settings,
 * changes some of them and gives the exact text expected in six fields, trailing space included. A
 * separate test reuses one JobState across two builds, to show that a fragment is emptied once its
 * option is off again.
 */
#include "fakewindow.h"
#include "switchbuilders.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FragmentCase {
    const char *name;
    // Changes the settings in place, so a row names just the options that differ from start-up.
    std::function<void(EncoderSettings &)> change;  // applied to the start-up options
    // Filled by position from each row, so their order matters: swapping two strings still
    // compiles but checks the wrong field.
    const char *freq, *freqf, *prio, *criq, *monster, *dil;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name when a case fails,
// instead of a dump of the struct's bytes.
void PrintTo(const FragmentCase &c, std::ostream *os) { *os << c.name; }

class Fragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(Fragments, BuildersWriteExactFragments)
{
    const FragmentCase &c = GetParam();
    EncoderSettings settings = FakeWindow::startupSettings();
    c.change(settings);
    JobState state;
    // Stale text in every field: a builder that appended, or skipped a field when its option is
    // off, would leave "old " behind and fail even where "" is expected.
    state.freq = state.freqf = state.prio = state.criq = state.monster = state.dil = QStringLiteral("old ");
    BuildAllSwitches(settings, state);
    EXPECT_EQ(state.freq, QString::fromUtf8(c.freq));
    EXPECT_EQ(state.freqf, QString::fromUtf8(c.freqf));
    EXPECT_EQ(state.prio, QString::fromUtf8(c.prio));
    EXPECT_EQ(state.criq, QString::fromUtf8(c.criq));
    EXPECT_EQ(state.monster, QString::fromUtf8(c.monster));
    EXPECT_EQ(state.dil, QString::fromUtf8(c.dil));

    // Running them again changes nothing: prio in particular does not grow.
    const JobState once = state;
    BuildAllSwitches(settings, state);
    EXPECT_EQ(state.prio, once.prio);
    EXPECT_EQ(state.freq, once.freq);
}

// The bitrate appears twice, in kbit/s and in bit/s: 112 gives "-112 " and "-br 112000 ". Rows
// that reset an optional pin the fallback: no bitrate gives 320, no priority gives idle, no
// channel gives no "-mono ".
const FragmentCase kFragmentCases[] = {
    {"startup", [](EncoderSettings &) {}, "-128 ", "-br 128000 ", "-prio=lower ", "", "", ""},
    {"kbps32", [](EncoderSettings &s) { s.bitrateKbps = 32; }, "-32 ", "-br 32000 ", "-prio=lower ", "", "", ""},
    {"kbps40", [](EncoderSettings &s) { s.bitrateKbps = 40; }, "-40 ", "-br 40000 ", "-prio=lower ", "", "", ""},
    {"kbps112", [](EncoderSettings &s) { s.bitrateKbps = 112; }, "-112 ", "-br 112000 ", "-prio=lower ", "", "", ""},
    {"kbps256", [](EncoderSettings &s) { s.bitrateKbps = 256; }, "-256 ", "-br 256000 ", "-prio=lower ", "", "", ""},
    {"kbps320", [](EncoderSettings &s) { s.bitrateKbps = 320; }, "-320 ", "-br 320000 ", "-prio=lower ", "", "", ""},
    {"noBitrate", [](EncoderSettings &s) { s.bitrateKbps.reset(); }, "-320 ", "-br 320000 ", "-prio=lower ", "", "", ""},
    {"highest", [](EncoderSettings &s) { s.priority = Priority::Highest; }, "-128 ", "-br 128000 ", "-prio=highest ", "", "", ""},
    {"higher", [](EncoderSettings &s) { s.priority = Priority::Higher; }, "-128 ", "-br 128000 ", "-prio=higher ", "", "", ""},
    {"normal", [](EncoderSettings &s) { s.priority = Priority::Normal; }, "-128 ", "-br 128000 ", "-prio=normal ", "", "", ""},
    {"lowest", [](EncoderSettings &s) { s.priority = Priority::Lowest; }, "-128 ", "-br 128000 ", "-prio=lowest ", "", "", ""},
    {"idle", [](EncoderSettings &s) { s.priority = Priority::Idle; }, "-128 ", "-br 128000 ", "-prio=idle ", "", "", ""},
    {"noPriority", [](EncoderSettings &s) { s.priority.reset(); }, "-128 ", "-br 128000 ", "-prio=idle ", "", "", ""},
    {"monoCrcDelete",
     [](EncoderSettings &s) {
         s.channels = Channels::Mono;
         s.crc = true;
         s.deleteSource = true;
     },
     "-128 ", "-br 128000 ", "-prio=lower ", "-crc ", "-mono ", "-delete "},
    {"noChannel", [](EncoderSettings &s) { s.channels.reset(); }, "-128 ", "-br 128000 ", "-prio=lower ", "", "", ""},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Fragments, ::testing::ValuesIn(kFragmentCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Fragments, ClearedBoxesEmptyTheirFragmentsAgain)
{
    EncoderSettings settings = FakeWindow::startupSettings();
    settings.channels = Channels::Mono;
    settings.crc = settings.deleteSource = true;
    JobState state;
    BuildAllSwitches(settings, state);
    // Only the settings go back to start-up; state keeps the fragments of the first build, so the
    // second has to clear them itself.
    settings = FakeWindow::startupSettings();
    BuildAllSwitches(settings, state);
    EXPECT_TRUE(state.monster.isEmpty());
    EXPECT_TRUE(state.criq.isEmpty());
    EXPECT_TRUE(state.dil.isEmpty());
}

}  // namespace
