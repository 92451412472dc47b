// What the list of the session's files shows, driven by the stub encoder:
// each file's row as the session goes, until the next session begins; and
// the time left the status line tells.

#include "jobfixture.h"
#include "filenames.h"
#include "messages.h"
#include "sessionmodel.h"
#include "timeleft.h"

#include <QAbstractItemModelTester>

#include <optional>

namespace {

// Each row as "file | state | result".
QStringList rowsOf(const SessionModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(" | ");
    }
    return rows;
}

class SessionList : public ::testing::Test {
protected:
    SessionList()
    {
        setenv("STUB_WAIT_FILE", QFile::encodeName(go).constData(), 1);
        // What a view knows: the rows it was told of, and each row it was
        // told had changed.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            announced += last - first + 1;
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { announced = model.rowCount(); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &) { changed << from.row(); });
    }

    QString source(const QString &name) const { return t.folder.src + "/" + name; }
    QStringList given(const QStringList &names, const QStringList &missing = {}) const
    {
        QStringList paths;
        for (const QString &name : names) {
            if (!missing.contains(name))
                StubFolder::write(source(name));
            paths << source(name);
        }
        return paths;
    }
    void letTheStubGo() { StubFolder::write(go); }

    JobFixture t;
    const QString go = t.folder.root + "/go";
    SessionModel model{t.session};
    int announced = 0;
    QList<int> changed;
    // Fails the test on the spot at any breach of the model's rules (rows
    // announced before they are read, changes within the rows).
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// One run of BladeEnc over every file ready: each row tells its state as
// the encoder names its file, its outcome as its line comes, and the files
// refused at once say why; the rows stay after the end until a new session
// begins.
TEST_F(SessionList, EachFileItsStateAsTheSessionGoes)
{
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Fichier");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "État");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Résultat");
    setenv("STUB_EARLY", "1", 1);
    setenv("STUB_FAIL", "d.wav", 1);
    t.session.addFiles(given({"a.wav", "b c.wav", "absent.wav", "d.wav"}, {"absent.wav"}));
    ASSERT_TRUE(waitUntil([&] { return model.file(0).finished(); }));
    EXPECT_EQ(rowsOf(model), (QStringList{"a.wav | encodé | a.mp3", "b c.wav | en attente | ",
                                          "absent.wav | avorté | introuvable", "d.wav | en attente | "}));
    EXPECT_EQ(announced, 4);
    EXPECT_TRUE(changed.contains(0));
    // A file given while the job runs waits for the next.
    t.session.addFiles(given({"e.wav"}));
    EXPECT_EQ(rowsOf(model).last(), "e.wav | en attente | ");

    letTheStubGo();
    t.waitOverStub();
    EXPECT_EQ(rowsOf(model), (QStringList{"a.wav | encodé | a.mp3", "b c.wav | encodé | bc.mp3",
                                          "absent.wav | avorté | introuvable",
                                          "d.wav | avorté | fichier son illisible", "e.wav | encodé | e.mp3"}));
    // The tooltips and the paths behind a row name the files whole.
    const auto tip = [&](int row, int column) { return model.index(row, column).data(Qt::ToolTipRole).toString(); };
    EXPECT_TRUE(tip(1, SessionModel::File).contains(">" + source("b c.wav") + "<"));
    EXPECT_TRUE(tip(1, SessionModel::Result).contains(">" + t.folder.chemin + "/bc.mp3<"));
    EXPECT_EQ(model.index(1, 0).data(SessionModel::PathRole).toString(), t.folder.chemin + "/bc.mp3");
    EXPECT_EQ(model.index(3, 0).data(SessionModel::PathRole).toString(), source("d.wav"));

    EXPECT_TRUE(changed.contains(3));
    // Kept after the end; a new session begins with its own files alone.
    EXPECT_EQ(announced, 5);
    unsetenv("STUB_FAIL");
    t.add(given({"f.wav"}));
    EXPECT_EQ(rowsOf(model), QStringList{"f.wav | encodé | f.mp3"});
    EXPECT_EQ(announced, 1);
}

// A file alone in its run shows its share; a copy too. A stop marks what
// was not finished, and what was, stays.
TEST_F(SessionList, AFileAloneShowsItsShareAndAStopItsEnd)
{
    t.window.current.encoder = EncoderKind::Plugger;
    setenv("STUB_PROGRESS", "420", 1);
    t.session.addFiles(given({"a.wav", "b.wav"}));
    ASSERT_TRUE(waitUntil([&] { return SessionModel::stateText(model.file(0)) == "en cours : 42 %"; }));
    EXPECT_EQ(rowsOf(model), (QStringList{"a.wav | en cours : 42 % | ", "b.wav | en attente | "}));
    t.session.stop();
    t.waitOverStub();
    EXPECT_EQ(rowsOf(model), (QStringList{"a.wav | interrompu | ", "b.wav | interrompu | "}));
}

TEST_F(SessionList, AnEncodedFileWhoseSourceWasKeptSaysWhy)
{
    t.window.current.deleteSource = true;
    setenv("STUB_KEEP", "a.wav", 1);
    letTheStubGo();
    t.add(given({"a.wav", "b.wav"}));
    EXPECT_EQ(rowsOf(model), (QStringList{"a.wav | encodé | a.mp3 (source non effacée : encodé, mais impossible "
                                          "d'effacer le fichier source (Permission non accordée))",
                                          "b.wav | encodé | b.mp3"}));
}

// Names show as they are: markup is text, even in a tooltip, and a byte
// that is not UTF-8 shows as "�".
TEST_F(SessionList, NamesShowAsTheyAre)
{
    letTheStubGo();
    t.add(given({"<b>a & b.wav", FileNames::decode("caf\xe9.wav")}));
    EXPECT_EQ(rowsOf(model), (QStringList{"<b>a & b.wav | encodé | <b>a&b.mp3",
                                          QString::fromUtf8("caf\uFFFD.wav | encodé | caf\uFFFD.mp3")}));
    EXPECT_TRUE(model.index(0, SessionModel::File).data(Qt::ToolTipRole).toString().endsWith(
        "/&lt;b&gt;a &amp; b.wav</p>"));
}

// "Tous les fichiers": the other files of the folder join the list as the
// encoder names them.
TEST_F(SessionList, TheFilesThePatternsTakeJoinAsTheEncoderNamesThem)
{
    setenv("STUB_EARLY", "2", 1);
    setenv("STUB_FAIL", "b.wav", 1);
    given({"a.wav", "b.wav", "c.wav"});
    t.window.current.fileCount = FileCount::AllFiles;
    t.session.state().nom = source("c.wav");
    BuildAllSwitches(t.window.settings(), t.session.state());
    t.session.ConvertToMp3();
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }));
    EXPECT_EQ(rowsOf(model), (QStringList{"c.wav | en cours | ", "a.wav | encodé | a.mp3",
                                          "b.wav | avorté | fichier son illisible"}));
    letTheStubGo();
    t.waitOverStub();
    EXPECT_EQ(rowsOf(model).first(), "c.wav | encodé | c.mp3");
}

// ---- the time left ------------------------------------------------------------

struct TimeLeftCase {
    const char *name;
    int firstPermille;
    qint64 firstMs;
    int permille;
    qint64 nowMs;
    std::optional<qint64> seconds;
};

void PrintTo(const TimeLeftCase &c, std::ostream *os) { *os << c.name; }

class TimeLeftEstimate : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftEstimate, FromTheRateSinceTheFirstShareTold)
{
    const TimeLeftCase &c = GetParam();
    EXPECT_EQ(TimeLeft::estimate(c.firstPermille, c.firstMs, c.permille, c.nowMs), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeLeftEstimate,
    ::testing::Values(
        // 10 % in 10 s: 90 s more.
        TimeLeftCase{"steady", 0, 0, 100, 10000, 90},
        // The start's slowness does not count: 20 % in the 4 s since 10 %.
        TimeLeftCase{"fromTheFirstShare", 100, 6000, 300, 10000, 14},
        TimeLeftCase{"roundedUp", 0, 0, 999, 9990, 1},
        TimeLeftCase{"tooSoon", 0, 0, 500, 2999, std::nullopt},
        TimeLeftCase{"tooLittleGrowth", 0, 0, 9, 60000, std::nullopt},
        TimeLeftCase{"noGrowth", 400, 0, 400, 60000, std::nullopt},
        TimeLeftCase{"done", 0, 0, 1000, 60000, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TimeLeftWords, RoundedAsTheyAreRead)
{
    const std::vector<std::pair<qint64, const char *>> cases = {
        {1, ", reste 5 s"},     {41, ", reste 45 s"},    {54, ", reste 55 s"},        {55, ", reste 1 min"},
        {150, ", reste 3 min"}, {3569, ", reste 59 min"}, {3570, ", reste 1 h 00 min"}, {4500, ", reste 1 h 15 min"}};
    for (const auto &[seconds, words] : cases)
        EXPECT_EQ(Messages::timeLeft(seconds), QString::fromUtf8(words)) << seconds;
}

}  // namespace
