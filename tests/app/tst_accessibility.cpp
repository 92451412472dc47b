// The windows as a screen reader and a keyboard user meet them: the roles,
// names and descriptions the accessibility layer gives, what the message
// line tells and lets do, Enter on a focused push button, and the main
// window on a screen smaller than itself.

#include "clientarea.h"
#include "form1.h"
#include "form2.h"
#include "launcher.h"
#include "messageline.h"
#include "messages.h"
#include "optiontable.h"
#include "printedlines.h"
#include "readmeviewer.h"
#include "scripteddialog.h"
#include "sidecommands.h"
#include "stubfolder.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

enum class Window { Main, About, Readme };

// What the accessibility layer says of a widget.
QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(which) : QStringLiteral("<none>");
}

// The name of the group a screen reader announces with a control: that of
// its accessible parent.
QString groupOf(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface *parent = face != nullptr ? face->parent() : nullptr;
    return parent != nullptr ? parent->text(QAccessible::Name) : QStringLiteral("<none>");
}

QAccessible::Role roleOf(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->role() : QAccessible::NoRole;
}

// The caption a sighted user reads.
QString captionOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        return frame->title();
    return QString();
}

// Presses `key` on `widget` and lets it go, with `repeats` repeated
// press-release pairs between, as when the key is held down.
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names_data();
    void names();
    void messageLineDescription_data();
    void messageLineDescription();
    void messageLineIsReadOnly_data();
    void messageLineIsReadOnly();
    void messageLineTellsEachStateAndEveryTenPercent_data();
    void messageLineTellsEachStateAndEveryTenPercent();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void everyControlReachableOnASmallScreen();

private:
    void openMain();
    QWidget *control(Window window, const QString &name);

    std::unique_ptr<StubFolder> folder_;
    std::unique_ptr<Form1> form_;
};

void TestAccessibility::init()
{
    folder_ = std::make_unique<StubFolder>();
}

void TestAccessibility::cleanup()
{
    if (Form2 *about = Form2::current())
        about->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form_.reset();
    folder_.reset();
}

void TestAccessibility::openMain()
{
    // "Ouvrir" is cancelled; "Ecouter " and "Lisez-moi" find no opener, so
    // no program is started.
    form_ = std::make_unique<Form1>(std::make_unique<ScriptedDialog>(),
                                    SideCommands(Launcher(folder_->root + QStringLiteral("/no-opener"))));
    form_->Form_Load(folder_->res.chopped(1));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// A control by name, or the window itself for an empty name.
QWidget *TestAccessibility::control(Window window, const QString &name)
{
    QWidget *top = form_.get();
    if (window == Window::About) {
        top = Form2::showAbout();
    } else if (window == Window::Readme) {
        auto *viewer = new ReadmeViewer(form_.get());
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        top = viewer;
    }
    if (name.isEmpty())
        return top;
    if (name == QLatin1String("printed text"))
        return top->findChild<PrintedLines *>();
    return top->findChild<QWidget *>(name);
}

void TestAccessibility::names_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");  // as shown, unchanged
    QTest::addColumn<QString>("name");     // as read
    QTest::addColumn<QString>("group");    // read with it; empty: not checked
    QTest::addColumn<QAccessible::Role>("role");

    using A = QAccessible;
    // The main window is a frame, the others dialogs; the about window's
    // printed credit is a label.
    QTest::newRow("main window") << Window::Main << "" << "" << "" << "" << A::Window;
    QTest::newRow("about window") << Window::About << "" << "" << " A propos" << "" << A::Dialog;
    QTest::newRow("about text") << Window::About << "printed text" << "" << Form2::credit() << "" << A::StaticText;
    QTest::newRow("read-me window") << Window::Readme << "" << "" << ReadmeViewer::caption() << "" << A::Dialog;
    // Each option group by its own caption, not by the frame around it.
    QTest::newRow("Frame1") << Window::Main << "Frame1" << "Options" << "Options" << "" << A::Grouping;
    QTest::newRow("Frame2") << Window::Main << "Frame2" << "Taux de compression" << "Taux de compression" << "Options"
                            << A::Grouping;
    QTest::newRow("Frame3") << Window::Main << "Frame3" << "Encodeur" << "Encodeur" << "Options" << A::Grouping;
    QTest::newRow("Frame4") << Window::Main << "Frame4" << "Priorité" << "Priorité" << "Options" << A::Grouping;
    QTest::newRow("Frame6") << Window::Main << "Frame6" << "Mono/Stéréo" << "Mono/Stéréo" << "Options" << A::Grouping;
    QTest::newRow("Frame5") << Window::Main << "Frame5" << "Mono-Multiencodage" << "Mono-Multiencodage" << "Options"
                            << A::Grouping;
    // An option is read with its group.
    QTest::newRow("Option9") << Window::Main << "Option9" << "128 KBps" << "128 KBps" << "Taux de compression"
                             << A::RadioButton;
    QTest::newRow("Option27") << Window::Main << "Option27" << "Plugger" << "Plugger" << "Encodeur" << A::RadioButton;
    QTest::newRow("Option20") << Window::Main << "Option20" << "Basse" << "Basse" << "Priorité" << A::RadioButton;
    QTest::newRow("Option26") << Window::Main << "Option26" << "Stéréo" << "Stéréo" << "Mono/Stéréo" << A::RadioButton;
    QTest::newRow("Option24") << Window::Main << "Option24" << "Tous les fichiers" << "Tous les fichiers"
                              << "Mono-Multiencodage" << A::RadioButton;
    QTest::newRow("Check2") << Window::Main << "Check2" << "Effacer Wav-Aif" << "Effacer Wav-Aif" << "Options"
                            << A::CheckBox;
    // Buttons by their captions, but as words where the caption is not one.
    QTest::newRow("Command1") << Window::Main << "Command1" << "Ouvrir" << "Ouvrir" << "" << A::Button;
    QTest::newRow("Command3") << Window::Main << "Command3" << "Ecouter " << "Écouter" << "" << A::Button;
    QTest::newRow("Command4") << Window::Main << "Command4" << "A Propos" << "A Propos" << "" << A::Button;
    QTest::newRow("about Command1") << Window::About << "Command1" << "O K" << "OK" << "" << A::Button;
    // The message line is a status bar with a name of its own.
    QTest::newRow("Text1") << Window::Main << "Text1" << "" << "Messages" << "" << A::StatusBar;
}

void TestAccessibility::names()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QAccessible::Role, role);
    openMain();
    QWidget *widget = this->control(window, control);
    QVERIFY2(widget != nullptr, qPrintable(control));
    QCOMPARE(captionOf(widget), caption);
    if (!name.isEmpty())
        QCOMPARE(accessibleText(widget, QAccessible::Name), name);
    if (!group.isEmpty())
        QCOMPARE(groupOf(widget), group);
    QCOMPARE(roleOf(widget), role);
}

void TestAccessibility::messageLineDescription_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << QStringLiteral("Nom modifié");
    QTest::newRow("wider than the line")
        << QStringLiteral("Encodage avorté (« un nom de fichier très long pour la ligne.wav » existe déjà dans "
                          "/home/quelqu'un/Musique/Mp3)");
    QTest::newRow("markup kept as text") << QStringLiteral("Encodage achevé en: /tmp/<b>gras</b> & co.mp3");
    QTest::newRow("empty") << QString();
}

void TestAccessibility::messageLineDescription()
{
    QFETCH(QString, message);
    openMain();
    QPlainTextEdit *text1 = form_->text1();
    QCOMPARE(accessibleText(text1, QAccessible::Description), Messages::Welcome);
    form_->setStatus(message);
    QCOMPARE(accessibleText(text1, QAccessible::Description), message);
    QCOMPARE(accessibleText(text1, QAccessible::Name), QStringLiteral("Messages"));
}

void TestAccessibility::messageLineIsReadOnly_data()
{
    QTest::addColumn<QKeySequence>("keys");  // pressed after all of the line is selected
    QTest::newRow("typing") << QKeySequence(QStringLiteral("a"));
    QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete);
    QTest::newRow("Backspace") << QKeySequence(Qt::Key_Backspace);
    QTest::newRow("Alt+O") << QKeySequence(Qt::AltModifier | Qt::Key_O);
    QTest::newRow("cutting") << QKeySequence(QKeySequence::Cut);
    QTest::newRow("pasting") << QKeySequence(QKeySequence::Paste);
    QTest::newRow("Enter") << QKeySequence(Qt::Key_Return);
}

// The message line can be read and copied, never written: the keys that
// would change a text change nothing, and a screen reader is told so.
void TestAccessibility::messageLineIsReadOnly()
{
    QFETCH(QKeySequence, keys);
    openMain();
    QPlainTextEdit *text1 = form_->text1();
    const QString message = QStringLiteral("Encodage achevé en: /tmp/Mp3/chanson.mp3");
    form_->setStatus(message);
    QApplication::clipboard()->setText(QStringLiteral("collé"));
    text1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), text1);

    QTest::keySequence(text1, QKeySequence::SelectAll);
    QTest::keySequence(text1, keys);
    QCOMPARE(text1->toPlainText(), message);
    QTest::keySequence(text1, QKeySequence::SelectAll);
    QTest::keySequence(text1, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), message);
    QVERIFY(QAccessible::queryAccessibleInterface(text1)->state().readOnly);
}

void TestAccessibility::messageLineTellsEachStateAndEveryTenPercent_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("toldOf");

    // The encoder's progress as the window shows it, every thousandth.
    const auto everyStep = [](const auto &text, int from, int to) {
        QStringList texts;
        for (int permille = from; permille <= to; ++permille)
            texts << text(permille);
        return texts;
    };
    const auto tenths = [](const auto &text) {
        QStringList texts;
        for (int percent = 0; percent <= 100; percent += 10)
            texts << text(percent * 10);
        return texts;
    };
    const QString done = Messages::encodedIn(QStringLiteral("/tmp/Mp3/chanson.mp3"));
    QTest::newRow("one file")
        << everyStep(Messages::progress, 0, 1000) + QStringList{done}
        << tenths(Messages::progress) + QStringList{done};
    QTest::newRow("copied, then encoded")
        << everyStep(Messages::copying, 0, 1000) + everyStep(Messages::progress, 0, 1000)
        << tenths(Messages::copying) + tenths(Messages::progress);
    // A file finished is no news; the whole run's share is.
    const auto ofThreeFiles = [](int permille) { return Messages::progressOfFiles(permille / 334, 3, permille); };
    QTest::newRow("three files") << everyStep(ofThreeFiles, 0, 1000) << tenths(ofThreeFiles);
    // Files handed over meanwhile change no state.
    QTest::newRow("files waiting")
        << QStringList{Messages::progress(420), Messages::progress(420) + Messages::waiting(2),
                       Messages::progress(450) + Messages::waiting(2), Messages::progress(520) + Messages::waiting(3)}
        << QStringList{Messages::progress(420), Messages::progress(520) + Messages::waiting(3)};
    // Every other message is a new state, told at once.
    const QStringList states{QString(), Messages::NoFileOpened, QString(), Messages::NameChanged,
                             Messages::progress(80), Messages::failedBecause(QStringLiteral("fichier son illisible")),
                             Messages::Interrupted};
    QTest::newRow("states") << states << states;
}

void TestAccessibility::messageLineTellsEachStateAndEveryTenPercent()
{
    QFETCH(QStringList, shown);
    QFETCH(QStringList, toldOf);
    openMain();
    // Only these notices tell a screen reader of a change: the text notices
    // Qt sends of every change never reach it, for want of a text interface
    // on the line.
    QVERIFY(QAccessible::queryAccessibleInterface(form_->text1())->textInterface() == nullptr);
    auto *line = static_cast<MessageLine *>(form_->text1());
    // Each notice tells a text other than the one told before.
    QStringList told;
    QString last = line->told();
    for (const QString &text : shown) {
        form_->setStatus(text);
        if (line->told() != last)
            told << (last = line->told());
    }
    QCOMPARE(told, toldOf);
}

void TestAccessibility::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("repeats");  // the key held down: repeated presses
    QTest::addColumn<int>("clicks");

    const QList<std::pair<Window, QString>> buttons = {
        {Window::Main, "Command1"}, {Window::Main, "Command3"}, {Window::Main, "Command2"},
        {Window::Main, "Command4"}, {Window::Main, "Command5"}, {Window::About, "Command1"}};
    for (const auto &[window, button] : buttons) {
        const QString where = (window == Window::Main ? QStringLiteral("main ") : QStringLiteral("about ")) + button;
        QTest::addRow("%s Enter", qPrintable(where)) << window << button << int(Qt::Key_Return) << 0 << 0 << 1;
        QTest::addRow("%s keypad Enter", qPrintable(where))
            << window << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
        QTest::addRow("%s Space", qPrintable(where)) << window << button << int(Qt::Key_Space) << 0 << 0 << 1;
    }
    // Held down, one click on the release, as with Space.
    QTest::newRow("main Command1 Enter held") << Window::Main << "Command1" << int(Qt::Key_Return) << 0 << 3 << 1;
    QTest::newRow("main Command1 Space held") << Window::Main << "Command1" << int(Qt::Key_Space) << 0 << 3 << 1;
    // Never the default button, nor the cancel button: Escape or a shortcut with
    // Enter does not press it.
    QTest::newRow("main Command1 Escape") << Window::Main << "Command1" << int(Qt::Key_Escape) << 0 << 0 << 0;
    QTest::newRow("about Command1 Escape") << Window::About << "Command1" << int(Qt::Key_Escape) << 0 << 0 << 0;
    QTest::newRow("main Command1 Ctrl+Enter")
        << Window::Main << "Command1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << 0;
}

void TestAccessibility::enterPressesTheFocusedButton()
{
    QFETCH(Window, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, repeats);
    QFETCH(int, clicks);
    openMain();
    auto *target = qobject_cast<QPushButton *>(control(window, button));
    QVERIFY(target != nullptr);
    QWidget *top = target->window();
    top->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(top));
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Never the window's default button.
    QVERIFY(!target->isDefault());

    QSignalSpy clicked(target, &QAbstractButton::clicked);
    pressKey(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers), repeats);
    QCOMPARE(clicked.count(), clicks);
}

// Run as app.tst_accessibility.smallscreen, at a scale factor of 2 on a
// 1024 × 768 screen, smaller than the main window: the window fits in the
// screen's available area, its title bar too; Tab reaches every control in
// turn and scrolls it into full view, and the scroll bars reach the whole
// page by mouse; the about window, which fits, stands centred.
void TestAccessibility::everyControlReachableOnASmallScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    openMain();
    if (form_->size() == Form1::kClientSize)
        QSKIP("the main window fits on this screen");
    QVERIFY(available.contains(form_->frameGeometry()));

    auto *client = form_->findChild<ClientArea *>();
    const QStringList stops{"Command1", "Command2", "Option9", "Option15", "Option20", "Option23", "Check1",
                            "Option26", "Check2",   "Command3", "Command4", "Command5", "Text1"};
    QWidget *focus = form_->command(Command::Ouvrir);
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
    QStringList reached;
    do {
        reached << focus->objectName();
        const QRect shown(focus->mapTo(client->viewport(), QPoint(0, 0)), focus->size());
        QVERIFY2(client->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                .arg(focus->objectName())
                                .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                .arg(client->viewport()->width()).arg(client->viewport()->height())));
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    } while (focus != form_->command(Command::Ouvrir) && reached.size() <= stops.size());
    QCOMPARE(reached, stops);

    // At the end of both scroll bars the page's far corner is in view.
    for (QScrollBar *bar : {client->horizontalScrollBar(), client->verticalScrollBar()}) {
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
    }
    const QWidget *page = client->page();
    const QPoint corner = page->mapTo(client->viewport(), QPoint(page->width() - 1, page->height() - 1));
    QVERIFY(client->viewport()->rect().contains(corner));

    Form2 *about = Form2::showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const QRect small = about->frameGeometry();
    QVERIFY2(available.contains(small), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(small.x()).arg(small.y())
                                                       .arg(small.width()).arg(small.height())));
    QVERIFY((small.center() - available.center()).manhattanLength() <= 2);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
