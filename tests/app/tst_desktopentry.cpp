// The menu entry and the AppStream file against what "Ouvrir" offers: the
// type of every file the program reads is listed in both, as the desktop's
// file types name it, and no other.

#include "opencommand.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

// FLAC and Speex in an Ogg container have the extensions of Ogg Vorbis, but
// libsndfile reads neither.
const QStringList NotRead{QStringLiteral("audio/x-flac+ogg"), QStringLiteral("audio/x-speex+ogg")};

// The types a list names, each by its canonical name (aliases resolved); a
// name the desktop does not know stays as it is, and matches no file.
QSet<QString> canonical(const QStringList &types)
{
    QSet<QString> names;
    for (const QString &type : types) {
        const QMimeType known = QMimeDatabase().mimeTypeForName(type);
        names.insert(known.isValid() ? known.name() : type);
    }
    return names;
}

QStringList entryTypes()
{
    QFile file(QStringLiteral(DESKTOP_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

QStringList appStreamTypes()
{
    QFile file(QStringLiteral(METAINFO_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList types;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("mediatype"))
            types << xml.readElementText();
    }
    return types;
}

// Every pattern "Ouvrir" offers, with either encoder: "*.wav", "*.mp3"…
QStringList offeredPatterns()
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[A-Za-z0-9]+"));
    QStringList patterns;
    for (bool plugger : {false, true}) {
        for (const QString &filter : OpenCommand::filtersFor(plugger)) {
            for (auto match = pattern.globalMatch(filter); match.hasNext();)
                patterns << match.next().captured();
        }
    }
    patterns.removeDuplicates();
    return patterns;
}

}  // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void everyTypeReadIsListed_data();
    void everyTypeReadIsListed();
    void noOtherTypeIsListed();
};

void TestDesktopEntry::everyTypeReadIsListed_data()
{
    QTest::addColumn<QString>("pattern");
    const QStringList patterns = offeredPatterns();
    QVERIFY(patterns.contains(QStringLiteral("*.mp3")));
    for (const QString &pattern : patterns)
        QTest::newRow(qPrintable(pattern)) << pattern;
}

// Each type a file of an offered extension can have (an ".ogg" is Vorbis or
// Opus, or Ogg audio when its content does not tell) but one libsndfile
// does not read.
void TestDesktopEntry::everyTypeReadIsListed()
{
    QFETCH(QString, pattern);
    const QSet<QString> entry = canonical(entryTypes());
    const QSet<QString> appStream = canonical(appStreamTypes());
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("chanson") + pattern.mid(1));
    QVERIFY2(!types.isEmpty(), qPrintable(pattern));
    for (const QMimeType &type : types) {
        // A video in Ogg is no sound file.
        if (!type.name().startsWith(QLatin1String("audio/")) || NotRead.contains(type.name()))
            continue;
        QVERIFY2(entry.contains(type.name()), qPrintable(type.name()));
        QVERIFY2(appStream.contains(type.name()), qPrintable(type.name()));
    }
}

// A listed type is one "Ouvrir" offers files of, and both lists agree.
void TestDesktopEntry::noOtherTypeIsListed()
{
    const QStringList patterns = offeredPatterns();
    const QSet<QString> entry = canonical(entryTypes());
    QVERIFY(!entry.isEmpty());
    QCOMPARE(canonical(appStreamTypes()), entry);
    for (const QString &name : entry) {
        const QStringList globs = QMimeDatabase().mimeTypeForName(name).globPatterns();
        const bool offered = std::any_of(globs.begin(), globs.end(),
                                         [&patterns](const QString &glob) { return patterns.contains(glob); });
        QVERIFY2(offered, qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
