// The file dialog of "Ouvrir": its filter, the case of extensions, the
// folder it opens in, a cancel, and its French texts.

#include "filesounddialog.h"
#include "frenchtexts.h"
#include "mainwindow_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

const QString WavAndAif = QStringLiteral("Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)");
const QString WavOnly = QStringLiteral("Fichiers Sons Wav (*.wav)");

// Answers the next modal file dialog as soon as it shows.
void whenShown(std::function<void(QFileDialog &)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        answer(*dialog);
    });
}

QStringList listed(QFileDialog &dialog, const QString &folder)
{
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (model == nullptr)
        return {};
    const QModelIndex parent = model->index(folder);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!model->isDir(index))
            names << model->fileName(index);
    }
    names.sort();
    return names;
}

}  // namespace

class TestFileSoundDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsFilesWhateverTheCase_data();
    void listsFilesWhateverTheCase();
    void startsAtHomeThenInTheLastFolder();
    void cancelGivesNothing();
    void readsInFrench();

private:
    QTemporaryDir root_;
};

void TestFileSoundDialog::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QVERIFY(root_.isValid());
}

void TestFileSoundDialog::listsFilesWhateverTheCase_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("label");  // what the filter box shows
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("wav and aif") << WavAndAif << "Fichiers Sons (Wav,Aif)"
                                 << QStringList({"B.Aif", "CHANSON.WAV", "c.aiff", "d.wav"});
    QTest::newRow("wav only") << WavOnly << "Fichiers Sons Wav" << QStringList({"CHANSON.WAV", "d.wav"});
}

void TestFileSoundDialog::listsFilesWhateverTheCase()
{
    QFETCH(QString, filter);
    QFETCH(QString, label);
    QFETCH(QStringList, shown);

    const QString folder = root_.filePath(QStringLiteral("sons"));
    QDir().mkpath(folder);
    for (const char *name : {"CHANSON.WAV", "B.Aif", "c.aiff", "d.wav", "e.mp3", "f.wave", "g.txt"})
        QVERIFY(writeWav(folder + QLatin1Char('/') + QString::fromLatin1(name), 0.01));

    QFileDialog dialog;
    QSignalSpy loaded(&dialog, &QFileDialog::directoryEntered);
    FileSoundDialog::configure(dialog, filter, folder);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.nameFilters(), QStringList{filter});
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    // The description alone, without the patterns after it.
    auto *filterBox = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(filterBox != nullptr);
    QCOMPARE(filterBox->count(), 1);
    QCOMPARE(filterBox->itemText(0), label);

    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model != nullptr);
    // The model reads the folder in a thread of its own.
    QSignalSpy read(model, &QFileSystemModel::directoryLoaded);
    model->index(folder);
    QVERIFY(!read.isEmpty() || read.wait());
    QTRY_COMPARE(listed(dialog, folder), shown);
}

void TestFileSoundDialog::startsAtHomeThenInTheLastFolder()
{
    const QString folder = root_.filePath(QStringLiteral("album"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/morceau.wav");
    QVERIFY(writeWav(file, 0.01));

    FileSoundDialog sounds;
    QCOMPARE(sounds.startFolder(), QDir::homePath());

    QString openedIn;
    whenShown([&](QFileDialog &dialog) {
        openedIn = dialog.directory().absolutePath();
        dialog.selectFile(file);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QCOMPARE(sounds.chooseFile(WavAndAif), file);
    QCOMPARE(openedIn, QDir(QDir::homePath()).absolutePath());

    whenShown([&](QFileDialog &dialog) {
        openedIn = dialog.directory().absolutePath();
        dialog.reject();
    });
    QCOMPARE(sounds.chooseFile(WavOnly), QString());
    QCOMPARE(openedIn, folder);
}

void TestFileSoundDialog::cancelGivesNothing()
{
    FileSoundDialog sounds;
    whenShown([](QFileDialog &dialog) { dialog.reject(); });
    QCOMPARE(sounds.chooseFile(WavAndAif), QString());
    QCOMPARE(sounds.startFolder(), QDir::homePath());
}

void TestFileSoundDialog::readsInFrench()
{
    QTranslator *translator = installQtFrench();
    QVERIFY2(translator != nullptr, "Qt's French translations (qt6-translations-l10n) are missing");

    QFileDialog dialog;
    FileSoundDialog::configure(dialog, WavAndAif, root_.path());
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons != nullptr);
    QStringList texts;
    for (QAbstractButton *button : buttons->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    QCOMPARE(texts, QStringList({"Annuler", "Ouvrir"}));

    QCoreApplication::removeTranslator(translator);
    delete translator;
}

QTEST_MAIN(TestFileSoundDialog)
#include "tst_filesounddialog.moc"
