// "Ouvrir" from the click to the MP3 file, through the real encoder
// programs, with a scripted file dialog answering for the user.

#include "form1.h"
#include "mainwindow_support.h"
#include "messages.h"
#include "optiontable.h"
#include "scripteddialog.h"
#include "readonlyfolder.h"
#include "soundcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>

namespace {

const QString WavAndAif = QStringLiteral("Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)");
const QString WavOnly = QStringLiteral("Fichiers Sons Wav (*.wav)");

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class TestOuvrir : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void encodes_data();
    void encodes();
    void cancelAfterSuccess();
    void nameLength_data();
    void nameLength();
    void allFilesInTheChosenFolder();
    void windowIsBusyWhileTheEncoderRuns();
    void aSourceThatCannotBeDeletedIsKept();
    void aSourceWhoseMp3LostItsSoundIsKept();

private:
    // A window started in a fresh application folder whose name holds
    // blanks, with the real encoders linked in.
    void start(QStringList answers);
    // Clicks "Ouvrir" and waits for the end of the job it starts.
    void clickOuvrir()
    {
        QTest::mouseClick(form_->command(Command::Ouvrir), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), 60000);
    }
    QString sound(const QString &relative, double seconds = 0.5);

    std::unique_ptr<QTemporaryDir> root_;
    QString appFolder_;
    std::unique_ptr<Form1> form_;
    ScriptedDialog *dialog_ = nullptr;
    QString previousFolder_;
};

void TestOuvrir::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    for (const char *program : {"/Bladenc/BladeEnc", "/Plugger/Plugger"})
        QVERIFY2(QFileInfo(QStringLiteral(ENCODERS_DIR) + QString::fromLatin1(program)).isExecutable(), program);
}

void TestOuvrir::init()
{
    previousFolder_ = QDir::currentPath();
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    appFolder_ = root_->filePath(QStringLiteral("Encodeur MP3 essai"));
    QVERIFY(QDir().mkdir(appFolder_));
    for (const char *folder : {"Bladenc", "Plugger"}) {
        const QString name = QString::fromLatin1(folder);
        QVERIFY(QFile::link(QStringLiteral(ENCODERS_DIR "/") + name, appFolder_ + QLatin1Char('/') + name));
    }
}

void TestOuvrir::cleanup()
{
    form_.reset();
    QDir::setCurrent(previousFolder_);
    root_.reset();
}

void TestOuvrir::start(QStringList answers)
{
    auto dialog = std::make_unique<ScriptedDialog>(std::move(answers));
    dialog_ = dialog.get();
    form_ = std::make_unique<Form1>(std::move(dialog));
    form_->Form_Load(appFolder_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

QString TestOuvrir::sound(const QString &relative, double seconds)
{
    const QString path = root_->filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeWav(path, seconds))
        return QString();
    return path;
}

void TestOuvrir::encodes_data()
{
    QTest::addColumn<int>("encoder");
    QTest::addColumn<QString>("source");      // under the test's root
    QTest::addColumn<QString>("output");      // the MP3 expected in the output folder
    QTest::addColumn<QString>("copy");        // the copy expected in the output folder, or empty
    QTest::addColumn<QString>("filter");

    QTest::newRow("BladeEnc") << 15 << "sons/chanson.wav" << "chanson.mp3" << "" << WavAndAif;
    QTest::newRow("L3Enc") << 16 << "sons/chanson.wav" << "chanson.mp3" << "" << WavAndAif;
    QTest::newRow("Plugger") << 27 << "sons/chanson.wav" << "chanson.mp3" << "" << WavOnly;
    // A blank in the folder only: copied under its own name.
    QTest::newRow("BladeEnc, blank in the folder") << 15 << "mes sons/chanson.wav" << "chanson.mp3" << "chanson.wav" << WavAndAif;
    // Blanks in the name: removed ("Nom modifié"), then shortened to a ".cor" name.
    QTest::newRow("BladeEnc, blanks in the name") << 15 << "mes sons/ma chanson.wav" << "achanson.mp3" << "achanson.cor" << WavAndAif;
    QTest::newRow("L3Enc, blanks in the name") << 16 << "mes sons/ma chanson.wav" << "achanson.mp3" << "achanson.cor" << WavAndAif;
    QTest::newRow("Plugger, blanks, accents and a quote") << 27 << "Été 2024/chanson d'été.wav" << "sond'été.mp3" << "sond'été.cor" << WavOnly;
    QTest::newRow("Plugger, short name with a blank") << 27 << "sons/a b.wav" << "ab.mp3" << "ab.wav" << WavOnly;
}

void TestOuvrir::encodes()
{
    QFETCH(int, encoder);
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(QString, copy);
    QFETCH(QString, filter);

    const QString path = sound(source);
    QVERIFY(!path.isEmpty());
    start({path});
    form_->setOption(encoder, true);
    if (!copy.isEmpty())
        form_->setOption(Option::AllFiles, true);  // all files: a path with a blank forces one file

    clickOuvrir();

    const QString chemin = form_->state().chemin;
    const QString noms = chemin + QLatin1Char('/') + output;
    QCOMPARE(dialog_->firstFilters(), QStringList{filter});
    QCOMPARE(form_->text1()->toPlainText(), Messages::EncodedIn + noms);
    QCOMPARE(form_->state().noms, noms);
    QVERIFY(QFileInfo(noms).size() >= 5);
    // The MP3 sounds like the chosen file: its length, and its 440 Hz tone
    // at the same level on both channels.
    const std::string heard = unlikeTheWav(noms, path);
    QVERIFY2(heard.empty(), heard.c_str());
    QVERIFY(form_->command(Command::Ecouter)->isEnabled());
    QVERIFY(!form_->isBusy());
    QCOMPARE(canonical(QDir::currentPath()), canonical(QFileInfo(path).absolutePath()));
    QVERIFY(QFileInfo::exists(path));

    QStringList expectedFiles{output};
    if (!copy.isEmpty()) {
        expectedFiles << copy;
        QCOMPARE(form_->state().nom, chemin + QLatin1Char('/') + copy);
        QVERIFY(form_->option(Option::OneFile)->isChecked());
        QVERIFY(!form_->option(Option::AllFiles)->isChecked());
    } else {
        QCOMPARE(form_->state().nom, path);
    }
    expectedFiles.sort();
    QCOMPARE(filesIn(chemin), expectedFiles);

    // Closing keeps the MP3 and removes the copy.
    QTest::mouseClick(form_->command(Command::Quitter), Qt::LeftButton);
    QCOMPARE(filesIn(chemin), QStringList{output});
}

void TestOuvrir::cancelAfterSuccess()
{
    const QString path = sound(QStringLiteral("sons/chanson.wav"));
    start({path, QString()});
    clickOuvrir();
    QVERIFY(form_->text1()->toPlainText().startsWith(Messages::EncodedIn));
    const JobState before = form_->state();

    clickOuvrir();
    QCOMPARE(form_->text1()->toPlainText(), Messages::NoFileOpened);
    QVERIFY(form_->state().noms.isEmpty());
    QCOMPARE(form_->state().nom, before.nom);
    QCOMPARE(form_->state().freq, before.freq);
    QCOMPARE(form_->state().prio, before.prio);
    QCOMPARE(dialog_->firstFilters().size(), 2);
    // The MP3 of the first run is still there.
    QVERIFY(QFileInfo::exists(before.noms));
}

void TestOuvrir::nameLength_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("cancel") << "" << false;
    QTest::newRow("6 characters") << "/a.wav" << false;
    QTest::newRow("6 characters, 7 bytes") << "/é.wav" << false;
    QTest::newRow("7 characters") << "/ab.wav" << true;
    QTest::newRow("7 characters with accents") << "/éè.wav" << true;
}

void TestOuvrir::nameLength()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);

    start({answer});
    form_->session().state().nom = QStringLiteral("/précédent.wav");
    clickOuvrir();

    if (accepted) {
        // Taken as it is; the file does not exist, so the encoder fails,
        // and says why on its progress channel.
        QCOMPARE(form_->state().nom, answer);
        QCOMPARE(form_->text1()->toPlainText(),
                 Messages::failedBecause(QStringLiteral(
                     "impossible d'ouvrir le fichier : fichier ou dossier introuvable ; aucun fichier MP3 écrit")));
        QVERIFY(!form_->command(Command::Ecouter)->isEnabled());
        QCOMPARE(form_->state().freq, QStringLiteral("-128 "));
    } else {
        QCOMPARE(form_->state().nom, QStringLiteral("/précédent.wav"));
        QCOMPARE(form_->text1()->toPlainText(), Messages::NoFileOpened);
        QVERIFY(form_->command(Command::Ecouter)->isEnabled());
        QVERIFY(form_->state().freq.isEmpty());
    }
    QVERIFY(form_->state().noms.isEmpty());
}

void TestOuvrir::allFilesInTheChosenFolder()
{
    const QString first = sound(QStringLiteral("album/un.wav"));
    QVERIFY(!sound(QStringLiteral("album/deux.wav")).isEmpty());
    QVERIFY(!sound(QStringLiteral("autre/trois.wav")).isEmpty());
    start({first});
    form_->setOption(Option::AllFiles, true);

    clickOuvrir();

    const QString chemin = form_->state().chemin;
    QCOMPARE(form_->text1()->toPlainText(), Messages::EncodedIn + chemin + QStringLiteral("/un.mp3"));
    QCOMPARE(filesIn(chemin), QStringList({"deux.mp3", "un.mp3"}));
}

void TestOuvrir::windowIsBusyWhileTheEncoderRuns()
{
    const QString path = sound(QStringLiteral("sons/longue.wav"), 3.0);
    start({path});

    // The click returns with the encoder running: nothing has ended it yet,
    // since its end arrives through the event loop.
    QTest::mouseClick(form_->command(Command::Ouvrir), Qt::LeftButton);
    QVERIFY(form_->isBusy());
    QVERIFY(!form_->timer1()->isActive());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QTest::mouseClick(form_->option(Option::Plugger), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(form_->check(Check::Crc), Qt::LeftButton);
    QTest::mouseClick(form_->command(Command::Ouvrir), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!form_->isBusy(), 60000);
    // Nothing the user did during the run took effect, then or later.
    QCoreApplication::processEvents();
    QVERIFY(form_->isVisible());
    QVERIFY(!form_->option(Option::Plugger)->isChecked());
    QVERIFY(!form_->check(Check::Crc)->isChecked());
    QCOMPARE(dialog_->firstFilters().size(), 1);
    QVERIFY(form_->text1()->toPlainText().startsWith(Messages::EncodedIn));
    // And everything is back as it was.
    QVERIFY(form_->timer1()->isActive());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// "Effacer Wav-Aif" with a source in a folder that refuses to lose it: the
// MP3 is made and the source kept; Text1 says so after the MP3's name, and
// "Ecouter " plays it.
void TestOuvrir::aSourceThatCannotBeDeletedIsKept()
{
    const QString path = sound(QStringLiteral("gardé/chanson.wav"));
    QVERIFY(!path.isEmpty());
    start({path});
    form_->check(Check::DeleteSource)->setChecked(true);
    const ReadOnlyFolder locked(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    QVERIFY(locked.ok());

    clickOuvrir();
    const QString noms = form_->state().chemin + QStringLiteral("/chanson.mp3");
    const QString text = form_->text1()->toPlainText();
    QVERIFY2(text.startsWith(Messages::EncodedIn + noms + QStringLiteral(" (source non effacée : encodé, mais ")),
             qPrintable(text));
    QVERIFY(text.endsWith(QLatin1Char(')')));
    QCOMPARE(form_->state().noms, noms);
    QVERIFY(form_->command(Command::Ecouter)->isEnabled());
    QVERIFY(QFileInfo::exists(path));
    const std::string heard = unlikeTheWav(noms, path);
    QVERIFY2(heard.empty(), heard.c_str());
}

// "Effacer Wav-Aif" with a tone that the low-pass of 64 kbit/s removes:
// the MP3 decoded again is silent, so the source is kept; the MP3 is the
// one written without "Effacer Wav-Aif", named with the reason, and
// "Ecouter " plays it.
void TestOuvrir::aSourceWhoseMp3LostItsSoundIsKept()
{
    const QString path = root_->filePath(QStringLiteral("sons/aigu.wav"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    soundfixture::writeSound(QFile::encodeName(path).toStdString(), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.5, 0.5, 12000});
    start({path});
    form_->setOption(Option::bitrate(64), true);
    form_->check(Check::DeleteSource)->setChecked(true);

    clickOuvrir();
    const QString noms = form_->state().chemin + QStringLiteral("/aigu.mp3");
    const QString text = form_->text1()->toPlainText();
    QVERIFY2(text.startsWith(Messages::EncodedIn + noms +
                             QStringLiteral(" (source non effacée : encodé, mais le fichier source n'est pas effacé : "
                                            "le MP3 relu est muet vers 0,0 s")),
             qPrintable(text));
    QCOMPARE(form_->state().noms, noms);
    QVERIFY(form_->command(Command::Ecouter)->isEnabled());
    QVERIFY(QFileInfo::exists(path));
    const soundcheck::Sound decoded = soundcheck::decodeMp3(QFile::encodeName(noms).toStdString());
    QVERIFY2(decoded.ok, decoded.error.c_str());
    // Half a second, at the MP3's rate (the resampler may round it).
    QVERIFY2(std::abs(decoded.frames - decoded.rate / 2) <= 2, qPrintable(QString::number(decoded.frames)));
}

QTEST_MAIN(TestOuvrir)
#include "tst_ouvrir.moc"
