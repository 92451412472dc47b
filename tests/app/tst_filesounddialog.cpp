// The file dialog of "Ouvrir": its filters, the case of extensions, the
// folder it opens in (kept across restarts in settings of the test's own),
// a cancel, and its French texts.

#include "filesounddialog.h"
#include "frenchtexts.h"
#include "mainwindow_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace {

// Runs the program's file dialog against folders built in a temporary directory and checks what it
// lists, returns and remembers. Tests either set up a QFileDialog through configure and inspect
// its widgets, or call chooseFiles, which blocks in a modal loop while a callback queued by
// whenShown plays the user. The test object holds one temporary root and one settings path, so a
// folder saved by one test is visible to the next. Qt Test runs the slots in declaration order,
// and the test of a first start depends on that.
const QString WavAndAif = QStringLiteral("Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)");
const QString WavOnly = QStringLiteral("Fichiers Sons Wav (*.wav)");
// Only the last bracket of a filter holds patterns. This one is shown as "Fichiers Sons
// (Flac,Ogg,Opus,Mp3)", its first bracket kept, while WavOnly loses its single bracket and becomes
// "Fichiers Sons Wav".
const QString Others = QStringLiteral("Fichiers Sons (Flac,Ogg,Opus,Mp3) (*.flac *.ogg *.oga *.opus *.mp3)");

// Answers the next modal file dialog as soon as it shows.
void whenShown(std::function<void(QFileDialog &)> answer)
{
    // The timer fires once an event loop runs, here the modal loop inside chooseFiles, so
    // whenShown must be called before chooseFiles. The callback is copied because it runs after
    // whenShown has returned; the locals it captures by reference live in the test, which is still
    // waiting in chooseFiles.
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        answer(*dialog);
    });
}

// Names of the files the dialog's model holds for a folder once its filter is applied, folders
// left out. The list is empty until the model has read the folder, so callers poll it with
// QTRY_COMPARE.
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
    // Sorted by character code, capitals before small letters, whatever order the view uses:
    // "B.Aif", "CHANSON.WAV", "c.aiff", "d.wav".
    names.sort();
    return names;
}

// A file that cannot be opened reads as empty, so a search for text in it fails instead of passing
// by accident.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestFileSoundDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsFilesWhateverTheCase_data();
    void listsFilesWhateverTheCase();
    void remembersTheLastFolderAcrossRestarts();
    void cancelGivesNothing();
    void severalFilesTypedOrSelected();
    void readsInFrench();
    void columnsFitAndTheUserResizesThem();

private:
    // Removed with everything in it, settings included, when the test object is destroyed.
    QTemporaryDir root_;
    QString settingsFile_;
};

void TestFileSoundDialog::initTestCase()
{
    // One fixed style, so that the widgets and column widths do not depend on the desktop running
    // the test.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QVERIFY(root_.isValid());
    // Settings of the test's own, never the user's.
    const QString settings = root_.filePath(QStringLiteral("config"));
    // Applies only to QSettings objects created afterwards, hence before any test builds a
    // FileSoundDialog.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    settingsFile_ = settings + QStringLiteral("/encodeur-mp3/encodeur-mp3.conf");
}

void TestFileSoundDialog::listsFilesWhateverTheCase_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("labels");  // what the filter box shows
    QTest::addColumn<QStringList>("shownFirst");
    // The expected names are in the order listed() sorts them. "f.wave" and "g.txt" match neither
    // filter and must not appear in any row.
    QTest::newRow("wav and aif") << QStringList{WavAndAif, Others}
                                 << QStringList{"Fichiers Sons (Wav,Aif)", "Fichiers Sons (Flac,Ogg,Opus,Mp3)"}
                                 << QStringList({"B.Aif", "CHANSON.WAV", "c.aiff", "d.wav"});
    QTest::newRow("wav only") << QStringList{WavOnly, Others}
                              << QStringList{"Fichiers Sons Wav", "Fichiers Sons (Flac,Ogg,Opus,Mp3)"}
                              << QStringList({"CHANSON.WAV", "d.wav"});
}

void TestFileSoundDialog::listsFilesWhateverTheCase()
{
    QFETCH(QStringList, filters);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, shownFirst);

    const QString folder = root_.filePath(QStringLiteral("sons"));
    QDir().mkpath(folder);
    // The names mix capitals and small letters on purpose. "f.wave" shows that "*.wav" has to
    // match up to the end of the name, and not just its beginning.
    for (const char *name : {"CHANSON.WAV", "B.Aif", "c.aiff", "d.wav", "e.mp3", "f.wave", "g.txt", "h.FLAC",
                             "i.ogg", "j.oga", "k.opus"})
        QVERIFY(writeWav(folder + QLatin1Char('/') + QString::fromLatin1(name), 0.01));

    QFileDialog dialog;
    FileSoundDialog::configure(dialog, filters, folder);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.nameFilters(), filters);
    // nameFilters() keeps the full strings with their patterns, while the selected filter reads
    // back as the label on show.
    QCOMPARE(dialog.selectedNameFilter(), labels.first());
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    // The descriptions alone, without the patterns after them; the first shown.
    auto *filterBox = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(filterBox != nullptr);
    QStringList texts;
    for (int i = 0; i < filterBox->count(); ++i)
        texts << filterBox->itemText(i);
    QCOMPARE(texts, labels);
    QCOMPARE(filterBox->currentIndex(), 0);

    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model != nullptr);
    // The model reads the folder in a thread of its own.
    QSignalSpy read(model, &QFileSystemModel::directoryLoaded);
    // The spy exists before the folder is asked for, so a load reported straight away is already
    // counted and the wait is skipped. Otherwise the wait runs the event loop until the report
    // comes.
    model->index(folder);
    QVERIFY(!read.isEmpty() || read.wait());
    QTRY_COMPARE(listed(dialog, folder), shownFirst);

    // The other formats, through the second filter.
    dialog.selectNameFilter(filters.at(1));
    // The filter is selected by its full string even though the box shows only the label. The WAV
    // and AIFF names must leave the list as the others come in.
    QTRY_COMPARE(listed(dialog, folder), QStringList({"e.mp3", "h.FLAC", "i.ogg", "j.oga", "k.opus"}));
}

void TestFileSoundDialog::remembersTheLastFolderAcrossRestarts()
{
    const QString folder = root_.filePath(QStringLiteral("album"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/morceau.wav");
    QVERIFY(writeWav(file, 0.01));

    QString openedIn;
    {
        // The block ends this object's life before the next part, so a later FileSoundDialog can
        // learn the folder only from the settings file.
        FileSoundDialog sounds;
        // Holds only while no folder has been saved. The tests declared before this one call
        // configure alone, never chooseFiles.
        QCOMPARE(sounds.startFolder(), QDir::homePath());
        whenShown([&](QFileDialog &dialog) {
            openedIn = dialog.directory().absolutePath();
            dialog.selectFile(file);
            // accept() is protected in QFileDialog, so it is called by name as a slot.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        QCOMPARE(sounds.chooseFiles({WavAndAif, Others}, false), QStringList{file});
        // openedIn was filled by the callback while chooseFiles was blocked, so it can be read
        // only now.
        QCOMPARE(openedIn, QDir(QDir::homePath()).absolutePath());
    }
    // Kept in the test's own settings.
    QVERIFY(QFileInfo::exists(settingsFile_));
    // Looks for the path itself in the raw bytes, which leaves the name of the key free.
    QVERIFY(fileBytes(settingsFile_).contains(folder.toUtf8()));

    // The program started again: a new dialog opens there, and a cancel
    // keeps it.
    for (int i = 0; i < 2; ++i) {
        FileSoundDialog sounds;
        // The second pass gives the proof for the cancel: had the first one cleared or replaced
        // the saved folder, this would no longer match. The filters and the multiple choice differ
        // from the saving run and must not matter.
        QCOMPARE(sounds.startFolder(), folder);
        whenShown([&](QFileDialog &dialog) {
            openedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        QCOMPARE(sounds.chooseFiles({WavOnly, Others}, true), QStringList());
        QCOMPARE(openedIn, folder);
    }

    // A folder since removed: home again.
    QVERIFY(QDir(folder).removeRecursively());
    // The settings still name the removed folder, so the fallback has to come from a check that it
    // exists.
    QCOMPARE(FileSoundDialog().startFolder(), QDir::homePath());
}

void TestFileSoundDialog::cancelGivesNothing()
{
    // Earlier tests may have saved a folder. Without the file the program is back at a first
    // start, and the last check can tell whether a cancel writes one.
    QFile::remove(settingsFile_);
    FileSoundDialog sounds;
    whenShown([](QFileDialog &dialog) { dialog.reject(); });
    QCOMPARE(sounds.chooseFiles({WavAndAif, Others}, true), QStringList());
    QCOMPARE(sounds.startFolder(), QDir::homePath());
    QVERIFY(!QFileInfo::exists(settingsFile_));
}

// Where several files may be chosen, names typed in quotes are all taken,
// and so are files selected with Ctrl+click in the list, in the order
// shown; the folder kept is theirs.
void TestFileSoundDialog::severalFilesTypedOrSelected()
{
    const QString folder = root_.filePath(QStringLiteral("plusieurs"));
    QDir().mkpath(folder);
    // Indices used below: 0 is "un.wav", 1 is "deux.wav", 2 is "trois.wav".
    QStringList files;
    for (const char *name : {"un.wav", "deux.wav", "trois.wav"}) {
        files << folder + QLatin1Char('/') + QString::fromLatin1(name);
        QVERIFY(writeWav(files.last(), 0.01));
    }
    FileSoundDialog sounds;
    whenShown([&](QFileDialog &dialog) {
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        // The names typed below carry no path and are looked up in the dialog's current folder, so
        // the folder is set first.
        dialog.setDirectory(folder);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(QStringLiteral("\"un.wav\" \"trois.wav\""));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // Not sorted before comparing: the typed order is kept, and "deux.wav", which was not typed,
    // stays out.
    QCOMPARE(sounds.chooseFiles({WavAndAif, Others}, true), (QStringList{files.at(0), files.at(2)}));
    // The dialog was moved here from elsewhere, so the folder comes from the files chosen. The
    // next dialog opens here without being told to.
    QCOMPARE(sounds.startFolder(), folder);

    whenShown([&](QFileDialog &dialog) {
        auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
        auto *model = dialog.findChild<QFileSystemModel *>();
        QVERIFY(list != nullptr && model != nullptr);
        QTRY_COMPARE(listed(dialog, folder).size(), 3);
        for (const QString &file : {files.at(1), files.at(2)}) {
            const QModelIndex index = model->index(file);
            // A view can place only indexes of its own model. If the list showed another model,
            // the empty index would give an invalid rectangle and the check below would fail,
            // rather than a click landing on the wrong row.
            const QRect where = list->visualRect(list->model() == model ? index : QModelIndex());
            QVERIFY(where.isValid());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, where.center());
        }
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QStringList chosen = sounds.chooseFiles({WavAndAif, Others}, true);
    // Makes the comparison independent of the order in which the dialog returns a selection.
    chosen.sort();
    QCOMPARE(chosen, (QStringList{files.at(1), files.at(2)}));
}

void TestFileSoundDialog::readsInFrench()
{
    // Installed before the dialog is built, since widgets take their texts at creation. The test
    // owns the translator and takes it out at the end, so that later tests do not inherit French.
    QTranslator *translator = installQtFrench();
    QVERIFY2(translator != nullptr, "Qt's French translations (qt6-translations-l10n) are missing");

    const QString folder = root_.filePath(QStringLiteral("francais"));
    // The subfolder is the one row of the model, there to give the type column a folder to
    // describe.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Album")));
    QFileDialog dialog;
    FileSoundDialog::configure(dialog, {WavAndAif, Others}, folder);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons != nullptr);
    QStringList texts;
    for (QAbstractButton *button : buttons->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    QCOMPARE(texts, QStringList({"Annuler", "Ouvrir"}));

    // The column headers, and the type of a folder.
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model != nullptr);
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Nom", "Taille", "Type", "Dernière modification"}));
    QSignalSpy read(model, &QFileSystemModel::directoryLoaded);
    const QModelIndex parent = model->index(folder);
    QVERIFY(!read.isEmpty() || read.wait());
    QTRY_COMPARE(model->rowCount(parent), 1);
    // Column 2 is "Type", in the header order checked above.
    QCOMPARE(model->index(0, 2, parent).data().toString(), QStringLiteral("Dossier"));

    QCoreApplication::removeTranslator(translator);
    delete translator;
}

void TestFileSoundDialog::columnsFitAndTheUserResizesThem()
{
    QTranslator *translator = installQtFrench();
    QVERIFY(translator != nullptr);
    const QString folder = root_.filePath(QStringLiteral("colonnes"));
    const QString other = root_.filePath(QStringLiteral("colonnes2"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(writeWav(folder + QStringLiteral("/morceau.wav"), 0.01));
    // A longer name and a different sound length from the first folder's file, so that columns
    // still fitted to their contents would have reason to change when this folder is shown.
    QVERIFY(writeWav(other + QStringLiteral("/un enregistrement bien plus long.wav"), 0.5));

    QFileDialog dialog;
    FileSoundDialog::configure(dialog, {WavAndAif, Others}, folder);
    auto *model = dialog.findChild<QFileSystemModel *>();
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(model != nullptr && view != nullptr);
    QHeaderView *header = view->header();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(model->rowCount(model->index(folder)), 1);

    // Each column as wide as its header and what it shows, the names
    // taking the rest of the width.
    const auto fits = [&] {
        for (int column = 1; column < header->count(); ++column) {
            // The cast is for access only: sizeHintForColumn is public in QAbstractItemView but
            // protected in QTreeView. The call is virtual and still reaches the tree's own
            // version.
            const int needed = std::max(header->sectionSizeHint(column), static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column));
            if (header->sectionSize(column) < needed)
                return false;
        }
        // The sections together reach the right edge, leaving no empty strip after the last
        // column.
        return header->length() >= view->viewport()->width();
    };
    QTRY_VERIFY(fits());

    // The user drags the border between "Taille" and "Type" 40 pixels right.
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1);
    const int before = header->sectionSize(1);
    // One pixel inside the "Taille" section, close enough to its edge for the header to take the
    // press as a resize.
    const QPoint at(border - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(header->viewport(), at + QPoint(20, 0));
    QTest::mouseMove(header->viewport(), at + QPoint(40, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at + QPoint(40, 0));
    // Both moves are measured from the press, so 20 and then 40 pixels make 40, not 60.
    QCOMPARE(header->sectionSize(1), before + 40);

    // Another folder is read: the user's width stays.
    dialog.setDirectory(other);
    QTRY_COMPARE(model->rowCount(model->index(other)), 1);
    // Leaves time for a delayed refit to happen. Without the wait, the comparison could pass
    // before the width was touched.
    QTest::qWait(100);
    QCOMPARE(header->sectionSize(1), before + 40);

    QCoreApplication::removeTranslator(translator);
    delete translator;
}

QTEST_MAIN(TestFileSoundDialog)
#include "tst_filesounddialog.moc"
