/*
 * Drives the about window, Form2, through showAbout() and current(), beside a plain widget that
 * plays the program's other window. Tests start with that widget active and no about window open,
 * because cleanup() closes and deletes what the previous one left. The rule behind many of them is
 * that a credit is printed when the window opens and when focus returns to it from another window
 * of the program. The result is checked both as text lines and as pixels of a grabbed picture.
 * Centring and the counting of activations are also tested on their own, without a Form2.
 */
#include "activationwatch.h"
#include "form2.h"
#include "screencentre.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

const QString Blanks = QStringLiteral("      ");

// The whole text expected after that many activations: three lines for each, two empty and one
// indented credit. With 2 activations that is six lines, the credits at indexes 2 and 5.
QStringList creditLines(int activations)
{
    QStringList lines;
    for (int i = 0; i < activations; ++i)
        lines << QString() << QString() << Blanks + Form2::credit();
    return lines;
}

// Looks the button up by object name and gives null when there is none; `about` itself must not be
// null.
QPushButton *okButton(Form2 *about)
{
    return about->findChild<QPushButton *>(QStringLiteral("Command1"));
}

// Pixels inside `area` whose colour differs from `background`.
int inkIn(const QImage &image, const QRect &area, QRgb background)
{
    int ink = 0;
    // Clipping keeps pixel() inside the picture; an area wholly outside it leaves nothing to loop
    // over and counts 0. The mask below drops the alpha byte, so only red, green and blue are
    // compared.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++ink;
    return ink;
}

}  // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the rows for the slot it is
// named after, and cleanup() follows every row, not just every function. Helpers stay out of the
// slots section, or they would run as tests.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void activationsBetweenOwnWindows_data();
    void activationsBetweenOwnWindows();
    void printsBelowThePreviousCredit_data();
    void printsBelowThePreviousCredit();
    void printedTextIsRepainted();
    void windowLayout();
    void centredEachTimeItIsCreated();
    void centringKeepsTheTitleBarOnTheScreen_data();
    void centringKeepsTheTitleBarOnTheScreen();
    void okHasTheFocus();
    void keys_data();
    void keys();
    void closeBoxEndsTheWindow();
    void mainWindowStaysUsable();
    void icons_data();
    void icons();
    void activationWatch_data();
    void activationWatch();

private:
    void activate(QWidget *widget);
    void activateMain() { activate(main_.get()); }
    void closeAbout();

    // Made once and shared by all tests, so its state carries over from one to the next.
    std::unique_ptr<QWidget> main_;
    // Owned by main_, as its child.
    QPushButton *mainButton_ = nullptr;
    // Grows over the whole run; a test compares it with the value it read beforehand.
    int mainClicks_ = 0;
};

void AboutWindowTest::initTestCase()
{
    // Stands in for the main window: another window of the program.
    main_ = std::make_unique<QWidget>();
    main_->setWindowTitle(QStringLiteral("principale"));
    main_->resize(300, 200);
    mainButton_ = new QPushButton(QStringLiteral("Ouvrir"), main_.get());
    mainButton_->setGeometry(10, 10, 100, 30);
    connect(mainButton_, &QPushButton::clicked, this, [this] { ++mainClicks_; });
    main_->show();
    activateMain();
}

// Runs after a failed test too, so one failure does not leave its window to the next test.
void AboutWindowTest::cleanup()
{
    if (Form2 *about = Form2::current())
        about->close();
    // A deferred deletion normally waits for the event loop; sending the event here destroys the
    // closed window now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(Form2::current() == nullptr);
    // Focus has to leave for the main window, so that the next showAbout() counts as a new
    // activation.
    activateMain();
}

// Asks for the focus and waits until the window system has really given it. The widget must have
// been shown already, since windowHandle() is null before that.
void AboutWindowTest::activate(QWidget *widget)
{
    widget->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), widget->windowHandle());
}

// Closes through the button as a user would and checks two separate moments: current() is null
// right after the click, while the object itself goes only with its deferred deletion.
void AboutWindowTest::closeAbout()
{
    QPushButton *ok = okButton(Form2::current());
    QVERIFY(ok != nullptr);
    // A QPointer turns null when the object is destroyed, which a plain pointer could not show.
    QPointer<Form2> closing = Form2::current();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(Form2::current() == nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closing.isNull());
}

void AboutWindowTest::activationsBetweenOwnWindows_data()
{
    QTest::addColumn<QString>("steps");  // A: "A Propos", M: main window clicked, K: "O K"
    QTest::addColumn<int>("activations");
    // Whether the window open at the end is the very object opened first.
    QTest::addColumn<bool>("firstWindowStays");
    QTest::newRow("first opening") << "A" << 1 << true;
    // A second request without leaving the window prints nothing more.
    QTest::newRow("A Propos on the active about window") << "AA" << 1 << true;
    // The first A prints one credit, M takes the focus away, and the second A brings it back and
    // prints another: 2.
    QTest::newRow("main window then A Propos") << "AMA" << 2 << true;
    QTest::newRow("three activations") << "AMAMA" << 3 << true;
    QTest::newRow("main window only") << "AM" << 1 << true;
    QTest::newRow("O K, then A Propos") << "AKA" << 1 << false;
    // Three credits are printed before K, but they go with the closed window; the last A opens a
    // new one holding 1.
    QTest::newRow("several, O K, then A Propos") << "AMAMAKA" << 1 << false;
    QTest::newRow("O K, then two activations") << "AKAMA" << 2 << false;
}

void AboutWindowTest::activationsBetweenOwnWindows()
{
    QFETCH(QString, steps);
    QFETCH(int, activations);
    QFETCH(bool, firstWindowStays);

    // Becomes null once the first window is deleted, so a later window that happens to get the
    // same address is not mistaken for it.
    QPointer<Form2> first;
    bool opened = false;
    for (const QChar step : steps) {
        if (step == QLatin1Char('A')) {
            Form2 *about = Form2::showAbout();
            QVERIFY(about != nullptr);
            QCOMPARE(Form2::current(), about);
            if (!opened)
                first = about;
            opened = true;
            // Each step waits for its focus change, or quick successive steps could merge and an
            // activation be lost.
            QTRY_COMPARE(QGuiApplication::focusWindow(), about->windowHandle());
        } else if (step == QLatin1Char('M')) {
            activateMain();
        } else if (step == QLatin1Char('K')) {
            closeAbout();
        }
    }
    // Lets events still pending arrive, so that a credit printed once too often would show in the
    // count.
    QCoreApplication::processEvents();
    Form2 *about = Form2::current();
    QVERIFY(about != nullptr);
    QCOMPARE(!first.isNull() && about == first.data(), firstWindowStays);
    QCOMPARE(about->printedLines(), creditLines(activations));
}

void AboutWindowTest::printsBelowThePreviousCredit_data()
{
    QTest::addColumn<int>("activations");
    QTest::addColumn<QList<int>>("inkedLines");  // lines, counted from 0, that show text
    QTest::newRow("one") << 1 << QList<int>{2};
    // Each credit takes three lines with its text on the last: 3 - 1 = 2, then 6 - 1 = 5.
    QTest::newRow("two") << 2 << QList<int>{2, 5};
}

void AboutWindowTest::printsBelowThePreviousCredit()
{
    QFETCH(int, activations);
    QFETCH(QList<int>, inkedLines);

    Form2 *about = nullptr;
    for (int i = 0; i < activations; ++i) {
        // Leaving for the main window before each request makes every pass a separate activation.
        activateMain();
        about = Form2::showAbout();
        QTRY_COMPARE(QGuiApplication::focusWindow(), about->windowHandle());
    }
    QCOMPARE(about->printedLines().size(), 3 * activations);

    const QImage image = about->grab().toImage();
    const QRgb background = about->palette().color(QPalette::Window).rgb();
    const int height = about->lineHeight();
    // With a height of 0 the bands below would be empty and show no ink, whatever was printed.
    QVERIFY(height > 0);
    // Look only at the lines above the button, all of them printed already.
    const int top = okButton(about)->geometry().top();
    // windowLayout() puts the button's top at 80, so a line may be at most 13 pixels high: 6 * 13
    // = 78.
    QVERIFY2(6 * height <= top, "two credits must fit above the button");
    for (int line = 0; line < 6; ++line) {
        const int ink = inkIn(image, QRect(0, line * height, image.width(), height), background);
        QCOMPARE(ink > 0, inkedLines.contains(line));
    }
}

// Painting again must give the same picture, neither losing the printed text nor adding to it.
void AboutWindowTest::printedTextIsRepainted()
{
    Form2 *about = Form2::showAbout();
    // The credit comes with the activation, which may arrive after showAbout() has returned.
    QTRY_COMPARE(about->printedLines().size(), 3);

    const QImage first = about->grab().toImage();
    about->repaint();
    QCoreApplication::processEvents();
    const QImage again = about->grab().toImage();
    QCOMPARE(again, first);

    const QRgb background = about->palette().color(QPalette::Window).rgb();
    const int height = about->lineHeight();
    // The width of the blanks in the printing font, where the credit's first glyph should begin.
    const int indent = QFontMetrics(about->printFont()).horizontalAdvance(Blanks);
    QVERIFY(indent > 0);
    // Two empty lines, then the credit after six blanks (a glyph may lean
    // one pixel into the blanks).
    QCOMPARE(inkIn(again, QRect(0, 0, again.width(), 2 * height), background), 0);
    QCOMPARE(inkIn(again, QRect(0, 2 * height, indent - 1, height), background), 0);
    QVERIFY(inkIn(again, QRect(indent, 2 * height, again.width() - indent, height), background) > 0);
}

void AboutWindowTest::windowLayout()
{
    Form2 *about = Form2::showAbout();
    QTRY_VERIFY(about->isActiveWindow());

    QCOMPARE(about->windowTitle(), QStringLiteral(" A propos"));
    QCOMPARE(about->size(), QSize(159, 127));
    QVERIFY(about->isWindow());
    QCOMPARE(about->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    // No lower or upper limit: together with the flags above, this says that the user may resize
    // the window.
    QCOMPARE(about->minimumSize(), QSize(0, 0));
    QCOMPARE(about->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QPushButton *ok = okButton(about);
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), QStringLiteral("O K"));
    QCOMPARE(ok->geometry(), QRect(32, 80, 97, 33));
    QCOMPARE(about->findChildren<QPushButton *>().size(), 1);

    // Any of these faces will do, as the fonts installed differ between machines. QFontInfo tells
    // the font really used, where QFont would only repeat the one asked for.
    const QStringList serifFaces{QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"),
                                 QStringLiteral("DejaVu Serif")};
    const QFontInfo buttonFace(ok->font());
    QCOMPARE(buttonFace.pixelSize(), 16);
    QVERIFY(buttonFace.bold());
    QVERIFY2(serifFaces.contains(buttonFace.family()), qPrintable(buttonFace.family()));
    const QFontInfo printFace(about->printFont());
    QCOMPARE(printFace.pixelSize(), 11);
    QVERIFY(printFace.bold());
    QVERIFY2(serifFaces.contains(printFace.family()), qPrintable(printFace.family()));

    QVERIFY(!Form2::credit().isEmpty());
    // A line break inside the credit would upset the count of three lines for each activation.
    QVERIFY(!Form2::credit().contains(QLatin1Char('\n')));
}

void AboutWindowTest::centredEachTimeItIsCreated()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Where the corner of a window of that outer size belongs, title bar and borders included. On
    // a screen 1000 wide starting at 0, a frame 200 wide goes to x = 400.
    auto centred = [&screen](const QRect &outer) {
        return QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                      screen.y() + (screen.height() - outer.height()) / 2);
    };

    Form2 *about = Form2::showAbout();
    QTRY_VERIFY(about->isActiveWindow());
    QCOMPARE(about->frameGeometry().topLeft(), centred(about->frameGeometry()));

    // Moved by the user, it stays where it was put while it is open...
    about->move(5, 7);
    // Going away and coming back activates the same window again, which must not centre it a
    // second time.
    activateMain();
    QCOMPARE(Form2::showAbout(), about);
    QTRY_VERIFY(about->isActiveWindow());
    QCOMPARE(about->frameGeometry().topLeft(), QPoint(5, 7));

    // ...and is centred again once created anew.
    closeAbout();
    about = Form2::showAbout();
    QTRY_VERIFY(about->isActiveWindow());
    QCOMPARE(about->frameGeometry().topLeft(), centred(about->frameGeometry()));
}

void AboutWindowTest::centringKeepsTheTitleBarOnTheScreen_data()
{
    // The window's size against the screen's, and where its corner lands
    // against the screen's corner: centred, but never above or left of the
    // screen, where the title bar could not be reached.
    QTest::addColumn<QSize>("overScreen");
    // Half the room left on each axis, and 0 when there is none: 400 pixels narrower gives 200.
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("much smaller") << QSize(-400, -300) << QPoint(200, 150);
    // Half of one pixel rounds down to 0.
    QTest::newRow("one pixel smaller") << QSize(-1, -1) << QPoint(0, 0);
    QTest::newRow("same size") << QSize(0, 0) << QPoint(0, 0);
    QTest::newRow("one pixel bigger") << QSize(1, 1) << QPoint(0, 0);
    QTest::newRow("much bigger") << QSize(400, 300) << QPoint(0, 0);
    // Each axis is held back on its own: x stops at 0 while y is still centred, 100 / 2 = 50.
    QTest::newRow("wider only") << QSize(100, -100) << QPoint(0, 50);
    QTest::newRow("taller only") << QSize(-100, 100) << QPoint(50, 0);
}

void AboutWindowTest::centringKeepsTheTitleBarOnTheScreen()
{
    QFETCH(QSize, overScreen);
    QFETCH(QPoint, offset);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window;
    window.resize(screen.size() + overScreen);
    QCOMPARE(centreOnScreen(window), window.frameGeometry().size());
    QCOMPARE(window.frameGeometry().topLeft(), screen.topLeft() + offset);
}

// The button must have the focus on opening and again after a return from the main window, since
// keys() relies on it.
void AboutWindowTest::okHasTheFocus()
{
    Form2 *about = Form2::showAbout();
    QTRY_COMPARE(QApplication::focusWidget(), okButton(about));
    activateMain();
    QCOMPARE(Form2::showAbout(), about);
    QTRY_COMPARE(QApplication::focusWidget(), okButton(about));
}

void AboutWindowTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    // "O K" is not the default button; it is pressed from the keyboard as
    // any focused button is, by Space or Enter. Escape closes the window as
    // "O K" does.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
    // Qt has separate codes for the main Enter key and the keypad's, so each needs its row.
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
}

void AboutWindowTest::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    Form2 *about = Form2::showAbout();
    QTRY_COMPARE(QApplication::focusWidget(), okButton(about));
    // The key goes to the focused button, as a real one would, so Escape too has to work from
    // there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(Form2::current() == nullptr, closes);
}

void AboutWindowTest::closeBoxEndsTheWindow()
{
    QPointer<Form2> about = Form2::showAbout();
    QTRY_VERIFY(about->isActiveWindow());
    QVERIFY(about->close());  // what the close box and the system menu do
    QVERIFY(Form2::current() == nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about.isNull());
    Form2 *again = Form2::showAbout();
    // One credit only: the text of the closed window is not carried over.
    QTRY_COMPARE(again->printedLines(), creditLines(1));
}

void AboutWindowTest::mainWindowStaysUsable()
{
    Form2 *about = Form2::showAbout();
    QTRY_VERIFY(about->isActiveWindow());
    // Clicks add up over the run, so only the difference counts.
    const int before = mainClicks_;
    // Through the window system, where a modal window would block it.
    const QPoint centre = mainButton_->mapTo(main_.get(), mainButton_->rect().center());
    QTest::mouseClick(main_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_COMPARE(mainClicks_, before + 1);
    // The click reached the main window without closing the about window.
    QCOMPARE(Form2::current(), about);
}

void AboutWindowTest::icons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("side");
    QTest::newRow("main window") << QStringLiteral(":/icons/form1.xpm") << 32;
    QTest::newRow("about window, large") << QStringLiteral(":/icons/form2-32.xpm") << 32;
    QTest::newRow("about window, small") << QStringLiteral(":/icons/form2-16.xpm") << 16;
}

void AboutWindowTest::icons()
{
    QFETCH(QString, path);
    QFETCH(int, side);
    Form2::current();  // the icons come with the about window's library
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(side, side));
    // Gathers the distinct pixel values; alpha is part of them, so a transparent pixel counts as a
    // colour too.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    QVERIFY(colours.size() >= 3);  // a picture, not a blot

    // Only the form2 pictures belong to the about window's icon; the main window's row ends with
    // the checks above.
    if (path.startsWith(QLatin1String(":/icons/form2"))) {
        Form2 *about = Form2::showAbout();
        QVERIFY(about->windowIcon().availableSizes().contains(QSize(side, side)));
    }
}

void AboutWindowTest::activationWatch_data()
{
    // A: the about window gets the focus, M: another window of the program,
    // -: another program.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("activations");
    QTest::newRow("shown") << "A" << 1;
    QTest::newRow("focus stays") << "AA" << 1;
    QTest::newRow("back from the main window") << "AMA" << 2;
    // Another program in between does not count: the last of our own windows to have the focus was
    // still the about window.
    QTest::newRow("back from another program") << "A-A" << 1;
    // Here the main window was the last of our own before the other program, so coming back
    // counts: 2.
    QTest::newRow("main, other program, about") << "AM-A" << 2;
    QTest::newRow("about, other program, main") << "A-M" << 1;
    // The first time counts even with no earlier window of the program.
    QTest::newRow("shown while another program had the focus") << "-A" << 1;
    QTest::newRow("main only") << "MM-M" << 0;
    QTest::newRow("three times") << "AMAMA" << 3;
}

// Feeds a sequence of focus changes to ActivationWatch and counts those it reports as activations;
// no real window or focus is involved.
void AboutWindowTest::activationWatch()
{
    QFETCH(QString, focus);
    QFETCH(int, activations);
    // Plain objects are enough, as they only have to be told apart.
    QObject about;
    QObject mainWindow;
    // One watch serves the whole row, as its answer depends on the earlier steps.
    ActivationWatch watch;
    int seen = 0;
    for (const QChar step : focus) {
        // Null stands for another program, just as Qt's focusWindow() is null when none of the
        // program's windows has the focus.
        const QObject *now = step == QLatin1Char('A') ? &about
                             : step == QLatin1Char('M') ? &mainWindow
                                                        : nullptr;
        if (watch.focusMovedTo(now, &about))
            ++seen;
    }
    QCOMPARE(seen, activations);
}

// The Q_OBJECT class is defined in a source file, not a header, so its moc output has to be
// included after it.
QTEST_MAIN(AboutWindowTest)
#include "tst_aboutwindow.moc"
