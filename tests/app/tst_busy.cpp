// While a job runs the window takes no input: clicks and keys are
// dropped, not kept for later, and the option timer stands still. The
// requests that end a job (Escape, "Quitter", the close box) are tested
// with a running job in tst_job.

#include "form1.h"
#include "form2.h"
#include "optiontable.h"
#include "scripteddialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// Each value needs three things: a case in send() that makes the input, a case in tookEffect()
// that reads its visible trace, and a row in inputIsDropped_data().
enum class Input { ClickOption, SpaceOnCheckBox, SelectAllInText1, TabKey, ClickAbout, WheelOnText1, SpaceOnQuitter };

}  // namespace

class TestBusy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void inputIsDropped_data();
    void inputIsDropped();
    void busyStopsTheTimerAndShowsTheBusyCursor();

private:
    // Sends the input; returns whether it took effect.
    static void send(Form1 &form, Input input);
    static bool tookEffect(Form1 &form, Input input);
};

void TestBusy::initTestCase()
{
    // Runs before the first form is built, so the fixed points used in send() meet the same widget
    // layout whatever style the desktop would choose.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestBusy::send(Form1 &form, Input input)
{
    switch (input) {
    case Input::ClickOption:
        // Without a position the click goes to the widget's centre, which may lie outside the part
        // of a wide radio button that answers to the mouse.
        QTest::mouseClick(form.option(Option::Plugger), Qt::LeftButton, {}, QPoint(6, 8));
        break;
    case Input::SpaceOnCheckBox:
        form.check(Check::Crc)->setFocus();
        QTest::keyClick(form.check(Check::Crc), Qt::Key_Space);
        break;
    case Input::SelectAllInText1:
        form.text1()->setFocus();
        QTest::keySequence(form.text1(), QKeySequence::SelectAll);
        break;
    case Input::TabKey:
        // Focus has to start on this button, because tookEffect() takes focus anywhere else as the
        // sign that Tab worked.
        form.command(Command::Ouvrir)->setFocus();
        QTest::keyClick(form.command(Command::Ouvrir), Qt::Key_Tab);
        break;
    case Input::SpaceOnQuitter:
        form.command(Command::Quitter)->setFocus();
        QTest::keyClick(form.command(Command::Quitter), Qt::Key_Space);
        break;
    case Input::ClickAbout:
        QTest::mouseClick(form.command(Command::APropos), Qt::LeftButton);
        break;
    case Input::WheelOnText1: {
        // 400 characters overflow the line, giving the horizontal bar a range to move in. The
        // delta of -120 is one notch to the right; a positive one would leave the bar at 0 and
        // look like dropped input.
        form.setStatus(QString(400, QLatin1Char('x')));
        QWidget *viewport = form.text1()->viewport();
        QWheelEvent wheel(QPointF(10, 5), viewport->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(-120, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        break;
    }
    }
}

// Reads state only, so it can be asked repeatedly between sends.
bool TestBusy::tookEffect(Form1 &form, Input input)
{
    switch (input) {
    case Input::ClickOption:
        return form.option(Option::Plugger)->isChecked();
    case Input::SpaceOnCheckBox:
        return form.check(Check::Crc)->isChecked();
    case Input::SelectAllInText1:
        // Selecting all of an empty text selects nothing, so this relies on the line holding a
        // message once the form is loaded.
        return form.text1()->textCursor().hasSelection();
    case Input::TabKey:
        return QApplication::focusWidget() != form.command(Command::Ouvrir);
    case Input::SpaceOnQuitter:
        return !form.isVisible();
    case Input::ClickAbout:
        return Form2::current() != nullptr;
    case Input::WheelOnText1:
        return form.text1()->horizontalScrollBar()->value() != 0;
    }
    return false;
}

void TestBusy::inputIsDropped_data()
{
    QTest::addColumn<Input>("input");
    QTest::newRow("click on an option") << Input::ClickOption;
    QTest::newRow("space on a check box") << Input::SpaceOnCheckBox;
    QTest::newRow("selecting all of Text1") << Input::SelectAllInText1;
    QTest::newRow("Tab") << Input::TabKey;
    QTest::newRow("space on Quitter") << Input::SpaceOnQuitter;
    QTest::newRow("click on A Propos") << Input::ClickAbout;
    QTest::newRow("wheel on Text1") << Input::WheelOnText1;
}

void TestBusy::inputIsDropped()
{
    QFETCH(Input, input);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(folder.path());
    form.show();
    // The key cases need an active window: without one, focusWidget() is null and the Tab case
    // would count as having taken effect.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    form.setBusy(true);
    send(form, input);
    QVERIFY(!tookEffect(form, input));
    form.setBusy(false);
    // Dropped, not kept for later.
    QCoreApplication::processEvents();
    // Input queued during the busy spell would be delivered by processEvents() and show here,
    // though the check made while busy had passed.
    QVERIFY(!tookEffect(form, input));

    // The same input works once the window is free again.
    send(form, input);
    // Proves that the input can work at all; otherwise a click that misses its target would pass
    // both checks above. For Quitter, the form stays visible through those two and is hidden only
    // now.
    QVERIFY(tookEffect(form, input));
    if (Form2 *about = Form2::current())
        about->close();
}

void TestBusy::busyStopsTheTimerAndShowsTheBusyCursor()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    // The timer already runs after construction, without Form_Load() or show().
    QVERIFY(form.timer1()->isActive());
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    form.setBusy(true);
    QVERIFY(form.isBusy());
    QVERIFY(!form.timer1()->isActive());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    form.setBusy(false);
    QVERIFY(!form.isBusy());
    QVERIFY(form.timer1()->isActive());
    QCOMPARE(form.timer1()->interval(), 500);
    // Override cursors form an application-wide stack, so null here means that setBusy(false)
    // removed everything setBusy(true) had pushed.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(TestBusy)
#include "tst_busy.moc"
