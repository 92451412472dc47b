#include "characters.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
    const char *text;
    int n;
    const char *last;
};

class CharactersTable : public ::testing::TestWithParam<CutCase> {};

// Lengths count UTF-16 units; a cut inside a pair keeps one unit less.
TEST_P(CharactersTable, CutsWholeCharactersCountingUnits)
{
    const CutCase &c = GetParam();
    const QString last = Characters::last(QString::fromUtf8(c.text), c.n);
    EXPECT_EQ(last, QString::fromUtf8(c.last));
    EXPECT_LE(last.size(), c.n);
    EXPECT_FALSE(!last.isEmpty() && last.front().isLowSurrogate());
}

INSTANTIATE_TEST_SUITE_P(Table, CharactersTable,
                         ::testing::Values(CutCase{"", 3, ""},
                                           CutCase{"machanson", 8, "achanson"},
                                           CutCase{"abc", 8, "abc"},
                                           CutCase{"éèàçùâêî", 3, "âêî"},
                                           // Two units each: the cut falls between pairs.
                                           CutCase{"\U0001F3B5\U0001F3B6\U0001F3B7\U0001F3B8\U0001F3B9", 4,
                                                   "\U0001F3B8\U0001F3B9"},
                                           // The cut would fall inside a pair: one unit less.
                                           CutCase{"\U0001F3B5\U0001F3B6\U0001F3B7", 3, "\U0001F3B7"},
                                           CutCase{"x\U0001F3B5abcdefg", 8, "abcdefg"},
                                           CutCase{"\U0001F3B5", 1, ""},
                                           CutCase{"a\U0001F3B5b", 3, "\U0001F3B5b"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

}  // namespace
