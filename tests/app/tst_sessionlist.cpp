// The list of the session's files beside the main window: opened from the
// message line (double click, Enter, its context menu, a screen reader's
// action) during a session and after it, live, read by a screen reader,
// with "Écouter" and "Ouvrir le dossier" on a row (a stand-in "xdg-open" on
// a PATH of the test's own records what they open), kept until the next
// session; and "Ouvrir" taking several files at once.

#include "form1.h"
#include "messageline.h"
#include "messages.h"
#include "optiontable.h"
#include "sessionlist.h"
#include "sessionmodel.h"
#include "standinopener.h"
#include "stubwindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

enum class Way { DoubleClick, Enter, ContextMenu, ShiftF10, ScreenReader };

// Each row as "file | state | result".
QStringList rowsOf(const SessionList &list)
{
    QStringList rows;
    const QAbstractItemModel &model = *list.table()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The menu a widget has just opened, or null.
QMenu *openMenu()
{
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return nullptr;
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

}  // namespace

class TestSessionList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensFromTheMessageLine_data();
    void opensFromTheMessageLine();
    void followsTheSessionAndTakesInputWhileItRuns();
    void aRowPlaysItsMp3OrShowsItsFolder();
    void readByAScreenReader();
    void severalFilesFromTheDialog_data();
    void severalFilesFromTheDialog();

private:
    QString source(const QString &name) const { return window_->folder.src + QLatin1Char('/') + name; }
    QStringList given(const QStringList &names) const;
    // Asks for the list through the message line.
    void ask(Way way);
    SessionList *list() const { return window_->form->sessionList(); }

    std::unique_ptr<StubWindow> window_;
    std::unique_ptr<StandInOpener> opener_;
    QString go_;
};

void TestSessionList::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestSessionList::init()
{
    window_ = std::make_unique<StubWindow>();
    go_ = window_->folder.root + QStringLiteral("/go");
    opener_ = std::make_unique<StandInOpener>(window_->folder.root, QStringLiteral(ARGRECORDER_PATH));
    QVERIFY(opener_->ready());
}

void TestSessionList::cleanup()
{
    window_.reset();
    opener_.reset();
}

QStringList TestSessionList::given(const QStringList &names) const
{
    QStringList paths;
    for (const QString &name : names) {
        paths << source(name);
        if (!name.startsWith(QStringLiteral("absent")))
            StubFolder::write(paths.last());
    }
    return paths;
}

void TestSessionList::ask(Way way)
{
    MessageLine *line = window_->form->messageLine();
    switch (way) {
    case Way::DoubleClick:
        QTest::mouseDClick(line->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        break;
    case Way::Enter:
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Return);
        break;
    case Way::ContextMenu:
    case Way::ShiftF10: {
        if (way == Way::ShiftF10) {
            line->setFocus();
            QTest::keyClick(line, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5), line->viewport()->mapToGlobal(QPoint(10, 5)));
            QApplication::sendEvent(line->viewport(), &event);
        }
        QMenu *menu = openMenu();
        QVERIFY(menu != nullptr);
        QAction *entry = actionNamed(menu, MessageLine::listCaption());
        QVERIFY(entry != nullptr);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        menu->close();
        break;
    }
    case Way::ScreenReader: {
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(line)->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(actions->localizedActionName(QAccessibleActionInterface::pressAction()), MessageLine::listCaption());
        actions->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    }
}

void TestSessionList::opensFromTheMessageLine_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("whileRunning");
    for (const bool running : {true, false}) {
        const char *when = running ? "while encoding" : "after the end";
        QTest::addRow("double click %s", when) << Way::DoubleClick << running;
        QTest::addRow("Enter %s", when) << Way::Enter << running;
        QTest::addRow("context menu %s", when) << Way::ContextMenu << running;
        QTest::addRow("Shift+F10 %s", when) << Way::ShiftF10 << running;
        QTest::addRow("screen reader %s", when) << Way::ScreenReader << running;
    }
}

// Before any file there is no list: the ways to it do nothing (the menu's
// entry is greyed, a screen reader is offered no action). Once a session
// has files each way opens it, in front, whether the session runs or not;
// the main window keeps its size.
void TestSessionList::opensFromTheMessageLine()
{
    QFETCH(Way, way);
    QFETCH(bool, whileRunning);
    window_->open();
    const QSize size = window_->form->size();
    MessageLine *line = window_->form->messageLine();
    QTest::mouseDClick(line->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(!QAccessible::queryAccessibleInterface(line)->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    QVERIFY(!list());

    if (whileRunning)
        setenv("STUB_WAIT_FILE", QFile::encodeName(go_).constData(), 1);
    window_->form->openFiles(given({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    if (!whileRunning)
        QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(window_->form->isBusy(), whileRunning);

    ask(way);
    QTRY_VERIFY(list() && list()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(list()));
    QCOMPARE(list()->windowTitle(), QStringLiteral("Fichiers de la session - Encodeur MP3"));
    QVERIFY(!list()->isModal());
    QCOMPARE(rowsOf(*list()).size(), 2);
    QCOMPARE(window_->form->size(), size);
    // Asking again brings the same window.
    SessionList *first = list();
    list()->close();
    ask(way);
    QTRY_VERIFY(list()->isVisible());
    QCOMPARE(list(), first);
    // The session is still running.
    QCOMPARE(window_->form->isBusy(), whileRunning);
    StubFolder::write(go_);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(window_->text(), Messages::encodedSeveral(window_->folder.chemin, 2, {}));
}

// While a job runs the list follows it and takes the keyboard and the
// mouse, and Escape there closes it without stopping the job; the window's
// options still take nothing. The rows stay after the end, until the next
// session, which begins with its own.
void TestSessionList::followsTheSessionAndTakesInputWhileItRuns()
{
    setenv("STUB_WAIT_FILE", QFile::encodeName(go_).constData(), 1);
    setenv("STUB_EARLY", "1", 1);
    setenv("STUB_FAIL", "c.wav", 1);
    window_->open();
    window_->form->openFiles(given({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav"),
                                    QStringLiteral("absent.wav")}));
    QTRY_VERIFY_WITH_TIMEOUT(window_->text().startsWith(QStringLiteral("Encodage en cours : 1 fichier sur 3")), kLongWait);
    QVERIFY(window_->text().endsWith(Messages::HowToStop));
    ask(Way::DoubleClick);
    QTRY_VERIFY(list() && list()->isActiveWindow());
    QCOMPARE(rowsOf(*list()), (QStringList{"a.wav | encodé | a.mp3", "b.wav | en attente | ", "c.wav | en attente | ",
                                           "absent.wav | avorté | introuvable"}));

    QTableView *table = list()->table();
    table->setFocus();
    QCOMPARE(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 1);
    QVERIFY(!list()->listenButton()->isEnabled());
    QTest::keyClick(table, Qt::Key_Up);
    QVERIFY(list()->listenButton()->isEnabled());
    // The window's own controls still take nothing.
    QTest::mouseClick(window_->form->check(Check::Crc), Qt::LeftButton);
    QVERIFY(!window_->form->check(Check::Crc)->isChecked());

    QTest::keyClick(table, Qt::Key_Escape);
    QTRY_VERIFY(!list()->isVisible());
    QVERIFY(window_->form->isBusy());
    StubFolder::write(go_);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(rowsOf(*list()), (QStringList{"a.wav | encodé | a.mp3", "b.wav | encodé | b.mp3",
                                           "c.wav | avorté | fichier son illisible", "absent.wav | avorté | introuvable"}));
    QCOMPARE(window_->text(), Messages::encodedSeveral(window_->folder.chemin, 2,
                                                       {QStringLiteral("c.wav : fichier son illisible"),
                                                        QStringLiteral("absent.wav : introuvable")}));

    // Kept until the next session, which shows its own.
    unsetenv("STUB_WAIT_FILE");
    window_->form->openFiles(given({QStringLiteral("d.wav")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    QCOMPARE(rowsOf(*list()), QStringList{"d.wav | encodé | d.mp3"});
}

// "Écouter" plays the row's MP3, "Ouvrir le dossier" shows the folder of
// the MP3, or of the file not encoded; a double click or Enter on an
// encoded row plays it; the row's context menu offers both.
void TestSessionList::aRowPlaysItsMp3OrShowsItsFolder()
{
    setenv("STUB_FAIL", "b.wav", 1);
    window_->open();
    QVERIFY(QDir().mkpath(source(QStringLiteral("autre"))));
    window_->form->openFiles(given({QStringLiteral("a.wav"), QStringLiteral("autre/b.wav")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    window_->form->showSessionList();
    QTableView *table = list()->table();

    const auto openedBy = [&](const std::function<void()> &command) {
        opener_->clear();
        command();
        return opener_->opened(kLongWait);
    };
    const QString mp3 = window_->folder.chemin + QStringLiteral("/a.mp3");
    table->setCurrentIndex(table->model()->index(0, 0));
    QCOMPARE(openedBy([&] { list()->listenButton()->click(); }), mp3);
    QCOMPARE(openedBy([&] { list()->folderButton()->click(); }), window_->folder.chemin);
    QCOMPARE(openedBy([&] {
                 const QRect cell = table->visualRect(table->model()->index(0, 1));
                 // A double click: a click, then the second press.
                 QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
                 QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
             }),
             mp3);
    table->setFocus();
    QCOMPARE(openedBy([&] { QTest::keyClick(table, Qt::Key_Return); }), mp3);
    // Enter played the row, and the window stays.
    QVERIFY(list()->isVisible());

    // A file not encoded: nothing to play, its own folder to show.
    table->setCurrentIndex(table->model()->index(1, 0));
    QVERIFY(!list()->listenButton()->isEnabled());
    QCOMPARE(openedBy([&] { list()->folderButton()->click(); }), source(QStringLiteral("autre")));

    const QRect cell = table->visualRect(table->model()->index(0, 0));
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &event);
    QMenu *menu = openMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(table->currentIndex().row(), 0);
    QAction *listen = actionNamed(menu, SessionList::listenCaption());
    QVERIFY(listen && listen->isEnabled());
    QVERIFY(actionNamed(menu, SessionList::folderCaption()));
    QCOMPARE(openedBy([&] { listen->trigger(); }), mp3);
    menu->close();
}

// What a screen reader reads: a dialog, a table by its name with its column
// headers and each cell's words, buttons by their captions.
void TestSessionList::readByAScreenReader()
{
    setenv("STUB_FAIL", "b.wav", 1);
    window_->open();
    window_->form->openFiles(given({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);
    window_->form->showSessionList();

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(list());
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), SessionList::caption());
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list()->table());
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Fichiers de la session"));
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells != nullptr);
    QCOMPARE(cells->rowCount(), 2);
    QCOMPARE(cells->columnCount(), 3);
    QStringList headers, read;
    for (int column = 0; column < 3; ++column) {
        headers << cells->columnDescription(column);
        for (int row = 0; row < 2; ++row)
            read << cells->cellAt(row, column)->text(QAccessible::Name);
    }
    QCOMPARE(headers, (QStringList{"Fichier", "État", "Résultat"}));
    QCOMPARE(read, (QStringList{"a.wav", "b.wav", "encodé", "avorté", "a.mp3", "fichier son illisible"}));
    QCOMPARE(QAccessible::queryAccessibleInterface(list()->folderButton())->text(QAccessible::Name),
             QStringLiteral("Ouvrir le dossier"));
    QCOMPARE(QAccessible::queryAccessibleInterface(list()->listenButton())->role(), QAccessible::Button);
}

void TestSessionList::severalFilesFromTheDialog_data()
{
    QTest::addColumn<int>("fileCount");  // the option selected
    QTest::addColumn<bool>("several");   // the dialog takes several files
    QTest::addColumn<QStringList>("encoded");
    QTest::newRow("Un seul fichier") << int(Option::OneFile) << true << QStringList{"a.mp3", "b.mp3"};
    // The chosen file's folder is what counts: one file (here the first).
    QTest::newRow("Tous les fichiers") << int(Option::AllFiles) << false << QStringList{"a.mp3", "b.mp3", "c.mp3"};
}

// With "Un seul fichier", two files chosen in "Ouvrir" make one job: one
// run of BladeEnc over both, their end told together. With "Tous les
// fichiers" the dialog takes one file.
void TestSessionList::severalFilesFromTheDialog()
{
    QFETCH(int, fileCount);
    QFETCH(bool, several);
    QFETCH(QStringList, encoded);
    const QStringList files = given({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")});
    window_->open();
    window_->dialog->answers = {{files.at(0), files.at(1)}};
    window_->form->setOption(fileCount, true);
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), kLongWait);

    QCOMPARE(window_->dialog->severalOffered, QList<bool>{several});
    const QList<QStringList> runs = window_->folder.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().contains(files.at(1)), several);
    QCOMPARE(QDir(window_->folder.chemin).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name), encoded);
    QCOMPARE(window_->text(), Messages::encodedSeveral(window_->folder.chemin, int(encoded.size()), {}));
    QCOMPARE(window_->form->state().noms, window_->folder.chemin + QStringLiteral("/a.mp3"));
    window_->form->showSessionList();
    QCOMPARE(rowsOf(*list()).size(), encoded.size());
}

QTEST_MAIN(TestSessionList)
#include "tst_sessionlist.moc"
