/*
 * Pins down the text form of encoder events: how names are escaped, how one event becomes one
 * line, and how that line is parsed back. Malformed lines, escapes and descriptor numbers must
 * give nullopt rather than a best guess. The last tests push bytes into a LineReader in pieces and
 * take finished lines out of it. Those lines come out without their line feed, which is the form
 * parse accepts.
 */
#include "progressline.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace progressline;

// ---- every event survives the line, whatever the names hold ----------------

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, EachFormComesBackAsItWent)
{
    const std::string &name = GetParam();
    // Done and failed carry the name in both of their fields, so a tab or line feed inside it is
    // tried on each side of the field separator.
    for (const Event &event : {start(name), done(name, name + ".mp3"), failed(name, "raison : " + name)}) {
        const std::string line = format(event);
        // One line: ends in its only line feed, at most three fields.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_LE(std::count(line.begin(), line.end(), '\t'), 2);
        // The line feed is cut off before parsing; left on, the line would be refused, as
        // "start\ta\n" is in the table of refused lines.
        EXPECT_EQ(parse(std::string_view(line).substr(0, line.size() - 1)), event);
    }
    EXPECT_EQ(unescape(escape(name)), name);
}

INSTANTIATE_TEST_SUITE_P(HostileNames, RoundTrip,
                         ::testing::Values(std::string("chanson.wav"), std::string(""), std::string("a\tb"),
                                           std::string("a\nb"), std::string("a\\b"), std::string("\\t is not a tab"),
                                           std::string("ends in a backslash\\"), std::string("\\\\\t\n\\n\\\t"),
                                           std::string("été à l'œil \"cité\".wav"), std::string("🎵 *?[-] musique.aiff"),
                                           std::string("carriage\rreturn"), std::string("\x01\x7f\xff bytes"),
                                           std::string("/chemin/complet avec blancs/x.wav")),
                         [](const auto &info) { return "name" + std::to_string(info.index); });

TEST(Format, ExactLines)
{
    EXPECT_EQ(format(start("a b.wav")), "start\ta b.wav\n");
    EXPECT_EQ(format(progress(420)), "progress\t420\n");
    // A real tab in a name is written as a backslash and a t, so the two raw tabs left in the line
    // can only be field separators.
    EXPECT_EQ(format(done("x\ty.wav", "x\ty.mp3")), "done\tx\\ty.wav\tx\\ty.mp3\n");
    EXPECT_EQ(format(failed("a\\b\nc.wav", "fichier son illisible")), "failed\ta\\\\b\\nc.wav\tfichier son illisible\n");
    // Out-of-range values are written as the nearest bound.
    EXPECT_EQ(format(progress(-3)), "progress\t0\n");
    EXPECT_EQ(format(progress(1200)), "progress\t1000\n");
    for (int permille : {0, 1, 999, 1000})
        EXPECT_EQ(parse("progress\t" + std::to_string(permille)), progress(permille));
}

// ---- anything else is refused ------------------------------------------------

class Refused : public ::testing::TestWithParam<std::string> {};

TEST_P(Refused, NoEvent)
{
    EXPECT_EQ(parse(GetParam()), std::nullopt);
}

// Field counts are exact: "done\ta" is one short and "done\ta\tb\tc" one over. The value 1001 is
// refused although format would have clamped it to 1000, so only the writer is lenient. Numbers
// are bare digits, without sign, blank or fraction, and keywords are case-sensitive.
INSTANTIATE_TEST_SUITE_P(Lines, Refused,
                         ::testing::Values("", "start", "start\ta\tb", "progress", "progress\t", "progress\t1001",
                                           "progress\t-1", "progress\t+5", "progress\t 5", "progress\t5 ",
                                           "progress\t99999999999999999999", "progress\t4.2", "done\ta",
                                           "done\ta\tb\tc", "failed\ta", "Start\ta", "begin\ta", "start\ta\\",
                                           "start\ta\\x", "done\ta\tb\\q", "start\ta\n"),
                         [](const auto &info) { return "line" + std::to_string(info.index); });

TEST(Unescape, RefusesRawSeparatorsAndBadEscapes)
{
    EXPECT_EQ(unescape("a\tb"), std::nullopt);
    EXPECT_EQ(unescape("a\nb"), std::nullopt);
    EXPECT_EQ(unescape("a\\"), std::nullopt);
    EXPECT_EQ(unescape("a\\r"), std::nullopt);
    // Seven characters decode to four: a, then backslash backslash to one backslash, backslash t
    // to a tab, backslash n to a line feed.
    EXPECT_EQ(unescape("a\\\\\\t\\n"), std::string("a\\\t\n"));
}

TEST(DescriptorFrom, DigitsOnly)
{
    EXPECT_EQ(descriptorFrom("3"), 3);
    EXPECT_EQ(descriptorFrom("0"), 0);
    EXPECT_EQ(descriptorFrom(std::to_string(INT_MAX).c_str()), INT_MAX);
    // With a 32-bit int, 2147483648 is INT_MAX + 1, the first value that no longer fits.
    for (const char *bad : {"", "-1", "+3", " 3", "3 ", "3a", "0x3", "2147483648", "99999999999999999999"})
        EXPECT_EQ(descriptorFrom(bad), std::nullopt) << bad;
    EXPECT_EQ(descriptorFrom(nullptr), std::nullopt);
}

// ---- the reader cuts a stream into lines -------------------------------------

TEST(LineReader, LinesArrivingInPiecesOfAnySize)
{
    std::string stream;
    for (int i = 0; i < 50; ++i)
        stream += format(done("fichier " + std::to_string(i) + "\t.wav", "sortie.mp3"));
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(64), stream.size()}) {
        LineReader reader;
        std::vector<Event> events;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.append(std::string_view(stream).substr(at, piece));
            // One append can complete many lines, all 50 when the piece is the whole stream, hence
            // a loop and not a single call. A wrongly cut line would make parse return nullopt,
            // and value() would then throw.
            while (const auto line = reader.nextLine())
                events.push_back(parse(*line).value());
        }
        ASSERT_EQ(events.size(), 50u) << piece;
        EXPECT_EQ(events[49].input, "fichier 49\t.wav");
    }
}

TEST(LineReader, HoldsAnUnfinishedLineAndDropsOneTooLong)
{
    LineReader reader;
    reader.append("progress\t4");
    EXPECT_EQ(reader.nextLine(), std::nullopt);
    reader.append("2\nstart");
    EXPECT_EQ(reader.nextLine(), std::string("progress\t42"));
    EXPECT_EQ(reader.nextLine(), std::nullopt);
    reader.append("\ta\n");
    EXPECT_EQ(reader.nextLine(), std::string("start\ta"));

    // A line longer than the limit goes whole, in one piece or many; the
    // next one is read normally.
    const std::string longLine(LineReader::kMaxLineBytes + 1, 'z');
    reader.append(longLine.substr(0, 1000));
    reader.append(longLine.substr(1000));
    EXPECT_EQ(reader.nextLine(), std::nullopt);
    // The "zzz" is still the tail of the oversized line. The reader must remember that it is
    // dropping, up to the line feed, or this tail would come out as a line of its own.
    reader.append("zzz\nprogress\t7\n");
    EXPECT_EQ(reader.nextLine(), std::string("progress\t7"));
    reader.append(longLine + "\nprogress\t8\n");
    EXPECT_EQ(reader.nextLine(), std::string("progress\t8"));
}

}  // namespace
