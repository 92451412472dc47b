// The windows as a screen reader and a keyboard user meet them: the names
// and descriptions the accessibility layer gives, Enter on a focused push
// button, and the main window on a screen smaller than itself.

#include "form1.h"
#include "form2.h"
#include "launcher.h"
#include "messages.h"
#include "scripteddialog.h"
#include "sidecommands.h"
#include "stubfolder.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

enum class Window { Main, About };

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
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void placedOnASmallScreen();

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

QWidget *TestAccessibility::control(Window window, const QString &name)
{
    if (window == Window::Main)
        return form_->findChild<QWidget *>(name);
    Form2 *about = Form2::showAbout();
    return about->findChild<QWidget *>(name);
}

void TestAccessibility::names_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");  // as shown, unchanged
    QTest::addColumn<QString>("name");     // as read
    QTest::addColumn<QString>("group");    // read with it; empty: not checked

    // Each option group by its own caption, not by the frame around it.
    QTest::newRow("Frame1") << Window::Main << "Frame1" << "Options" << "Options" << "";
    QTest::newRow("Frame2") << Window::Main << "Frame2" << "Taux de compression" << "Taux de compression" << "Options";
    QTest::newRow("Frame3") << Window::Main << "Frame3" << "Encodeur" << "Encodeur" << "Options";
    QTest::newRow("Frame4") << Window::Main << "Frame4" << "Priorité" << "Priorité" << "Options";
    QTest::newRow("Frame6") << Window::Main << "Frame6" << "Mono/Stéréo" << "Mono/Stéréo" << "Options";
    QTest::newRow("Frame5") << Window::Main << "Frame5" << "Mono-Multiencodage" << "Mono-Multiencodage" << "Options";
    // An option is read with its group.
    QTest::newRow("Option9") << Window::Main << "Option9" << "128 KBps" << "128 KBps" << "Taux de compression";
    QTest::newRow("Option27") << Window::Main << "Option27" << "Plugger" << "Plugger" << "Encodeur";
    QTest::newRow("Option20") << Window::Main << "Option20" << "Basse" << "Basse" << "Priorité";
    QTest::newRow("Option26") << Window::Main << "Option26" << "Stéréo" << "Stéréo" << "Mono/Stéréo";
    QTest::newRow("Option24") << Window::Main << "Option24" << "Tous les fichiers" << "Tous les fichiers"
                              << "Mono-Multiencodage";
    QTest::newRow("Check2") << Window::Main << "Check2" << "Effacer Wav-Aif" << "Effacer Wav-Aif" << "Options";
    // Buttons by their captions, but as words where the caption is not one.
    QTest::newRow("Command1") << Window::Main << "Command1" << "Ouvrir" << "Ouvrir" << "";
    QTest::newRow("Command3") << Window::Main << "Command3" << "Ecouter " << "Écouter" << "";
    QTest::newRow("Command4") << Window::Main << "Command4" << "A Propos" << "A Propos" << "";
    QTest::newRow("about Command1") << Window::About << "Command1" << "O K" << "OK" << "";
    // The message line has a name of its own.
    QTest::newRow("Text1") << Window::Main << "Text1" << "" << "Messages" << "";
}

void TestAccessibility::names()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, group);
    openMain();
    QWidget *widget = this->control(window, control);
    QVERIFY2(widget != nullptr, qPrintable(control));
    QCOMPARE(captionOf(widget), caption);
    QCOMPARE(accessibleText(widget, QAccessible::Name), name);
    if (!group.isEmpty())
        QCOMPARE(groupOf(widget), group);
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
    // Neither the default nor the cancel button: Escape or a shortcut with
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
// screen smaller than the main window: the window starts at the top left of
// the screen's available area, so that its title bar can be reached, and
// the about window, which fits, stands centred within it.
void TestAccessibility::placedOnASmallScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    openMain();
    const QRect outer = form_->frameGeometry();
    if (outer.width() <= available.width() && outer.height() <= available.height())
        QSKIP("the main window fits on this screen");
    QCOMPARE(outer.topLeft(), available.topLeft());

    Form2 *about = Form2::showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const QRect small = about->frameGeometry();
    QVERIFY2(available.contains(small), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(small.x()).arg(small.y())
                                                       .arg(small.width()).arg(small.height())));
    QVERIFY((small.center() - available.center()).manhattanLength() <= 2);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
