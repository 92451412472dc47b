// Names that are not UTF-8 (a Latin-1 "é" is the byte 0xE9 alone) reach the
// system and the encoder byte for byte, where Qt alone would spell them "?"
// or U+FFFD and find no such file.

#include "filenames.h"
#include "qtencoderprocess.h"
#include "stubfolder.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

struct NameCase {
    const char *name;
    QByteArray bytes;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, KeepTheirBytesThereAndBack)
{
    const QByteArray &bytes = GetParam().bytes;
    const QString name = FileNames::decode(bytes);
    EXPECT_EQ(FileNames::encode(name), bytes);
    // Valid UTF-8 reads as Qt reads it; anything else is told apart.
    EXPECT_EQ(FileNames::holdsKeptBytes(name), !bytes.isValidUtf8());
    if (bytes.isValidUtf8()) {
        EXPECT_EQ(name, QFile::decodeName(bytes));
    }
    // For the eye, a kept byte is "�", never a lone surrogate.
    const QString shown = FileNames::shown(name);
    EXPECT_FALSE(FileNames::holdsKeptBytes(shown));
    if (bytes.isValidUtf8()) {
        EXPECT_EQ(shown, name);
    } else {
        EXPECT_GT(shown.count(QChar::ReplacementCharacter), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    ::testing::Values(NameCase{"ascii", "chanson.wav"}, NameCase{"utf8Accents", "\xc3\xa9t\xc3\xa9.wav"},
                      NameCase{"utf8OutsideTheBmp", "\xf0\x9f\x8e\xb5 musique.wav"},
                      NameCase{"latin1Alone", "caf\xe9.wav"}, NameCase{"latin1Twice", "\xe9t\xe9.wav"},
                      NameCase{"cutSequence", "a\xc3"}, NameCase{"overlongSlash", "a\xc0\xaf.wav"},
                      NameCase{"encodedSurrogate", "\xed\xa0\x80.wav"}, NameCase{"beyondUnicode", "\xf4\x90\x80\x80"},
                      NameCase{"strayContinuation", "\x80\xbf"}, NameCase{"validBesideInvalid", "\xc3\xa9\xe9\xf0\x9f\x8e\xb5"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Names, AByteAloneCountsOnceForTheEye)
{
    EXPECT_EQ(FileNames::shown(FileNames::decode("caf\xe9\xe9.wav")), QStringLiteral("caf\uFFFD\uFFFD.wav"));
    // Qt itself cannot find such a file again: that is why the bytes are kept.
    EXPECT_NE(QFile::encodeName(QFile::decodeName("caf\xe9.wav")), QByteArray("caf\xe9.wav"));
}

TEST(Names, TheSystemFindsTheFileAndTheFolder)
{
    StubFolder folder;
    const QString file = folder.src + QLatin1Char('/') + FileNames::decode("caf\xe9.wav");
    const QString inner = folder.src + QLatin1Char('/') + FileNames::decode("dossier \xe9");
    StubFolder::write(file);
    ASSERT_TRUE(QDir().mkpath(folder.src) && ::mkdir(FileNames::encode(inner).constData(), 0700) == 0);
    EXPECT_EQ(FileNames::kindOf(file), FileNames::Kind::Regular);
    EXPECT_EQ(FileNames::kindOf(inner), FileNames::Kind::Folder);
    EXPECT_EQ(FileNames::kindOf(folder.src + QStringLiteral("/caf\uFFFD.wav")), FileNames::Kind::Missing);

    const QString before = FileNames::currentFolder();
    ASSERT_TRUE(FileNames::setCurrentFolder(inner));
    EXPECT_EQ(FileNames::currentFolder(), inner);
    ASSERT_TRUE(FileNames::setCurrentFolder(before));
}

// The encoder gets the name's bytes and runs in a folder whose name is not
// UTF-8 either; its progress lines name the file as it is.
TEST(Names, ReachTheEncoderByteForByte)
{
    StubFolder folder;
    const QString inner = folder.src + QLatin1Char('/') + FileNames::decode("\xe9t\xe9");
    ASSERT_EQ(::mkdir(FileNames::encode(inner).constData(), 0700), 0);
    const QString input = inner + QLatin1Char('/') + FileNames::decode("caf\xe9.wav");
    StubFolder::write(input);
    QtEncoderProcess process;
    QStringList named;
    QObject::connect(&process, &EncoderProcess::reported, [&named](const EncoderEvent &event) {
        if (event.kind == progressline::Kind::Done)
            named << event.input << event.detail;
    });
    bool ended = false;
    QObject::connect(&process, &EncoderProcess::finished, [&ended](const RunOutcome &) { ended = true; });
    const QString program = folder.res + QStringLiteral("Bladenc/BladeEnc");
    process.start({QString(), {program, QStringLiteral("-quit"), input, QStringLiteral("-outdir=") + folder.chemin}},
                  inner);
    ASSERT_TRUE(waitUntil([&ended] { return ended; }));

    const QString mp3 = folder.chemin + QLatin1Char('/') + FileNames::decode("caf\xe9.mp3");
    EXPECT_EQ(FileNames::kindOf(mp3), FileNames::Kind::Regular);
    const auto runs = folder.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value(2), input);
    EXPECT_TRUE(runs[0].contains(QStringLiteral("cwd=") + inner));
    EXPECT_EQ(named, (QStringList{input, mp3}));
}

}  // namespace
