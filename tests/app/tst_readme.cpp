/*
 * Checks that the read-me quotes the program's own wording, so a message changed in Messages or
 * JobError fails here until the text follows it. initTestCase() loads the file once, as raw bytes
 * and as decoded text, and the tests then only read those two members. One test looks at the form
 * of the text. The other runs once per row of a table whose flag picks the search: a word that
 * must stand by itself, or a phrase looked for after white space is folded.
 */
#include "messages.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtTest>

// The read-me that ships in the application folder.
class ReadmeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the tests; if a check in it fails, none of them runs.
    void initTestCase();
    void isPlainUtf8Text();
    // Qt Test pairs this with explains() by the "_data" suffix and calls explains() once per row.
    void explains_data();
    void explains();

private:
    QString text_;
    // Kept beside text_ because the decoder drops a leading byte-order mark, which would then go
    // unnoticed.
    QByteArray bytes_;
};

void ReadmeTest::initTestCase()
{
    // README_PATH has to be a string literal: it is wrapped in QStringLiteral here and serves as
    // the failure message below.
    QFile file(QStringLiteral(README_PATH));
    QVERIFY2(file.open(QIODevice::ReadOnly), README_PATH);
    bytes_ = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion takes place in this assignment, so hasError() can only report on it
    // afterwards.
    text_ = decoder(bytes_);
    QVERIFY(!decoder.hasError());
}

void ReadmeTest::isPlainUtf8Text()
{
    QVERIFY(!bytes_.startsWith("\xEF\xBB\xBF"));  // no byte-order mark
    QVERIFY(!bytes_.contains('\r'));
    QVERIFY(!bytes_.contains('\t'));
    // A newline at the end of the file gives one last empty line, which passes.
    const QStringList lines = text_.split(QLatin1Char('\n'));
    // size() counts UTF-16 units, not bytes: 78 times "é" takes 156 bytes in the file and still
    // fits.
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 78, qPrintable(line));
}

void ReadmeTest::explains_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("standsAlone");  // not part of a longer switch or word
    // Every status message, word for word.
    QTest::newRow("welcome") << Messages::Welcome << false;
    QTest::newRow("no file") << Messages::NoFileOpened << false;
    QTest::newRow("name changed") << Messages::NameChanged << false;
    QTest::newRow("bad path") << Messages::BadPath << false;
    QTest::newRow("encoded") << Messages::EncodedIn << false;
    QTest::newRow("encoding failed") << Messages::EncodingFailed << false;
    QTest::newRow("interrupted") << Messages::Interrupted << false;
    // The figures are samples the read-me has to use as well: the sentence is built from 420, so
    // another number in the text would not match.
    QTest::newRow("progress") << Messages::progress(420) << false;
    QTest::newRow("copying") << Messages::copying(420) << false;
    QTest::newRow("progress of files") << Messages::progressOfFiles(3, 12, 420) << false;
    // The list of failures is cut out of a complete message: built with an empty folder, it loses
    // as many characters as EncodedIn has, then the white space at both ends.
    QTest::newRow("files not encoded") << Messages::encodedIn(QString(), {Messages::FilesNotEncoded + "a.wav, b.wav"}).mid(Messages::EncodedIn.size()).trimmed()
                                       << false;
    // Several files: the files waiting, the reasons a file was not encoded,
    // a source kept.
    QTest::newRow("files waiting") << Messages::waiting(3).trimmed() << false;
    QTest::newRow("sources kept") << Messages::SourcesKept << false;
    QTest::newRow("source kept") << Messages::SourceKept << false;
    // The guillemets are part of the search, so a reason counts only where the read-me quotes it,
    // not where the same words occur in a sentence.
    for (const JobError::Kind kind : {JobError::Kind::FileMissing, JobError::Kind::NotAFile, JobError::Kind::NotOffered,
                                      JobError::Kind::EncodingFailed})
        QTest::newRow(qPrintable(Messages::reasonOf(JobError::of(kind))))
            << QStringLiteral("« %1 »").arg(Messages::reasonOf(JobError::of(kind))) << false;
    QTest::newRow("a file of another encoder")
        << Messages::reasonOf(JobError::refused(JobError::Kind::NotOffered, QStringLiteral("c.aif"), QStringLiteral("Plugger")))
        << false;
    QTest::newRow("the same MP3")
        << Messages::reasonOf(JobError::refused(JobError::Kind::SameMp3, QStringLiteral("b.wav"), QStringLiteral("a.wav")))
        << false;
    QTest::newRow("nothing to listen") << Messages::NothingToListen << false;
    QTest::newRow("listen error") << Messages::ListenError << false;
    QTest::newRow("read-me error") << Messages::ReadmeError << false;
    // 22 is EINVAL on Linux, the number "Lisez-moi" gives for a named pipe.
    QTest::newRow("read-me not a regular file") << QStringLiteral("22 : ce n'est pas un fichier ordinaire") << false;
    QTest::newRow("no player") << Messages::NoPlayer.trimmed() << false;
    // Why a job failed, as the window words it ("..." for a path): the
    // reason in brackets, and whole where the read-me quotes the message.
    QTest::newRow("a reason") << Messages::failedBecause(QStringLiteral("fichier son illisible")) << false;
    const QString path = QStringLiteral("...");
    // The prefix with its space is only measured: mid() drops that many characters, which leaves
    // the reason that follows it.
    const QString failed = Messages::EncodingFailed + QLatin1Char(' ');
    for (const JobError &error : {JobError::notStarted(path, ENOENT), JobError::notStarted(path, EACCES),
                                  JobError::encoderSignalled(11), JobError::copyFailed(path)})
        QTest::newRow(qPrintable(Messages::of(error))) << Messages::of(error).mid(failed.size()) << false;
    for (const JobError &error : {JobError::copyRefused(JobError::Kind::CopyOccupied, QStringLiteral("chanson.wav"), path),
                                  JobError::of(JobError::Kind::WouldReplaceChosen)})
        QTest::newRow(qPrintable(Messages::of(error))) << Messages::of(error) << false;
    // Fragments of longer sentences, hence the single brackets; the words around them are not
    // checked.
    for (const char *words : {"appartient à un autre utilisateur)", "(la liste des copies « .encodeur-copies » dans"})
        QTest::newRow(words) << QString::fromUtf8(words) << false;
    // The other ways to a file, the formats, the read-me window.
    for (const char *words : {"encodeur-mp3 FICHIER", "file://", "glisser-déposer", "Lisez-moi - Encodeur MP3",
                              "Fermer", "Fichiers Sons (Flac,Ogg,Opus,Mp3)", "~/.config/encodeur-mp3/"})
        QTest::newRow(words) << QString::fromUtf8(words) << false;
    // The switches each encoder receives.
    for (const char *word : {"-delete", "-32", "-40", "-112", "-256", "-320", "-mono", "-crc", "-quit",
                             "-br", "-dm", "-b", "-z", "-c"})
        QTest::newRow(word) << QString::fromLatin1(word) << true;
    // "-prio=" cannot be a stand-alone word: in "-prio=idle" a letter follows it, which that
    // pattern refuses.
    for (const char *word : {"-prio=", "-outdir=", "*.wav *.aif"})
        QTest::newRow(word) << QString::fromLatin1(word) << false;
    // "=" is allowed before a stand-alone word, so "-prio=highest" is enough for "highest".
    for (const char *word : {"highest", "higher", "normal", "lower", "lowest", "idle"})
        QTest::newRow(word) << QString::fromLatin1(word) << true;
    // The clean-up at closing, and where the results go.
    for (const char *word : {".wav", ".aif", ".aiff", ".cor", "Mp3", ".flac", ".ogg", ".oga", ".opus", ".mp3"})
        QTest::newRow(word) << QString::fromLatin1(word) << true;
    QTest::newRow("list of copies") << QStringLiteral(".encodeur-copies") << true;
    QTest::newRow("temporary files") << QStringLiteral(".encodage-*.part") << false;
    // Stopping a job, and the notification.
    QTest::newRow("Escape") << QStringLiteral("Échap") << true;
    QTest::newRow("notification") << QStringLiteral("notification") << true;
}

void ReadmeTest::explains()
{
    QFETCH(QString, words);
    QFETCH(bool, standsAlone);
    if (standsAlone) {
        // Neither side may extend the word: "-32" is not found in "-320", nor "-b" in "-br", nor
        // ".wav" in "a.wav". escape() keeps the dots literal.
        const QRegularExpression alone(QStringLiteral("(?<![\\w.-])") + QRegularExpression::escape(words)
                                       + QStringLiteral("(?![\\w=-])"));
        QVERIFY2(text_.contains(alone), qPrintable(words));
    } else {
        // A quoted message may be wrapped across lines.
        QVERIFY2(text_.simplified().contains(words), qPrintable(words));
    }
}

// No test here shows a window, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(ReadmeTest)
#include "tst_readme.moc"
