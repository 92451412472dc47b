#include "characters.h"

#include <gtest/gtest.h>

namespace {

struct CharCase {
    const char *text;
    int count;
    int n;
    const char *last;
};

class CharactersTable : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharactersTable, CountsAndCutsWholeCharacters)
{
    const CharCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(Characters::count(text), c.count);
    EXPECT_EQ(Characters::last(text, c.n), QString::fromUtf8(c.last));
}

INSTANTIATE_TEST_SUITE_P(Table, CharactersTable,
                         ::testing::Values(CharCase{"", 0, 3, ""},
                                           CharCase{"machanson", 9, 8, "achanson"},
                                           CharCase{"abc", 3, 8, "abc"},
                                           CharCase{"éèàçùâêî", 8, 3, "âêî"},
                                           // Characters outside the Basic Multilingual Plane count once.
                                           CharCase{"a\U0001F3B5b\U0001F3B6", 4, 3, "\U0001F3B5b\U0001F3B6"},
                                           CharCase{"\U0001F3B5\U0001F3B6\U0001F3B7", 3, 1, "\U0001F3B7"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

}  // namespace
