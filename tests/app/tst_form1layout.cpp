// The main window's layout: every control where the layout puts it, with
// its caption, colours, font and place in the tab order, and the state it
// is in before start-up touches it.

#include "clientarea.h"
#include "controlpalette.h"
#include "form1.h"
#include "optiontable.h"
#include "scripteddialog.h"
#include "serifface.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <QScopeGuard>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace {

// Checks the main window against a table with one row per control: place, caption, colours, font
// size and tab position. Data functions feed the rows, or picks from them, to tests that find a
// control by its object name and compare its properties, then the pixels it paints. A few tests
// share one window opened in initTestCase; those that select options, resize or change the palette
// build their own Form1. Pixel checks rely on the Fusion style set at the start, and on helpers
// that paint a control alone and search its image for a colour.
const QColor System;  // invalid: the desktop's colour for that element
// A light desktop's text, fixed wherever the background is.
const QColor Black(0, 0, 0);

// One control as the layout defines it. An empty caption is not compared, and an invalid colour
// stands for the desktop's own.
struct Expected {
    QString name;
    QString container;
    QString caption;
    // Relative to the container, as a widget's geometry is to its parent: x, y, width, height.
    QRect twips;
    QColor background;
    QColor text;
    int fontPixels;
    // Only the relative order counts. The frames have numbers too, but take no focus and are left
    // out when the order is compared.
    int tabIndex;
};

// The layout tables, colours as (red, green, blue); font sizes 8.25, 9.75,
// 12, 13.5 and 18 points are 11, 13, 16, 18 and 24 pixels. The text the
// layout leaves to the desktop on a background of its own is black, a light
// desktop's.
const QList<Expected> &layout()
{
    // Built at the first call and kept, so the reference stays valid for the whole run. Callers
    // that filter or sort work on a copy.
    static const QList<Expected> rows = {
        {"Command1", "Form1", "Ouvrir", {6120, 120, 1455, 495}, System, System, 18, 0},
        {"Command3", "Form1", "Ecouter ", {6120, 720, 1455, 495}, System, System, 18, 36},
        {"Command2", "Form1", "Quitter", {6120, 1320, 1455, 495}, System, System, 18, 1},
        {"Command4", "Form1", "A Propos", {6120, 4800, 1455, 495}, QColor(192, 64, 0), Black, 18, 37},
        {"Command5", "Form1", "Lisez-moi", {6120, 5400, 1455, 495}, System, System, 18, 38},
        {"Text1", "Form1", "", {120, 5400, 5895, 495}, QColor(255, 255, 128), QColor(255, 0, 0), 13, 40},
        {"Frame1", "Form1", "Options", {120, 120, 5895, 5175}, QColor(255, 255, 0), QColor(255, 0, 0), 24, 2},
        {"Frame2", "Frame1", "Taux de compression", {120, 480, 2775, 2895}, QColor(255, 128, 0), QColor(64, 0, 0), 16, 3},
        {"Frame3", "Frame1", "Encodeur", {3000, 480, 2775, 1215}, QColor(128, 255, 255), QColor(0, 0, 192), 16, 18},
        {"Frame4", "Frame1", "Priorité", {3000, 1800, 2775, 1575}, QColor(128, 128, 255), QColor(0, 64, 64), 16, 21},
        {"Frame6", "Frame1", "Mono/Stéréo", {120, 3480, 2775, 735}, QColor(255, 0, 0), QColor(255, 255, 0), 16, 32},
        {"Check1", "Frame1", "Internet (CRC)", {3000, 3480, 1335, 735}, QColor(192, 64, 0), QColor(64, 0, 0), 13, 31},
        {"Check2", "Frame1", "Effacer Wav-Aif", {4440, 3480, 1335, 735}, QColor(128, 64, 0), QColor(128, 255, 128), 13, 35},
        {"Frame5", "Frame1", "Mono-Multiencodage", {120, 4320, 5655, 735}, QColor(0, 255, 0), QColor(128, 0, 0), 16, 28},
        {"Option1", "Frame2", "32 KBps", {120, 360, 1215, 255}, QColor(128, 255, 128), Black, 13, 4},
        {"Option2", "Frame2", "40 KBps", {120, 720, 1215, 255}, QColor(128, 255, 128), Black, 13, 5},
        {"Option3", "Frame2", "48 KBps", {120, 1080, 1215, 255}, QColor(128, 255, 128), Black, 13, 6},
        {"Option4", "Frame2", "56 KBps", {120, 1440, 1215, 255}, QColor(128, 255, 128), Black, 13, 7},
        {"Option5", "Frame2", "64 KBps", {120, 1800, 1215, 255}, QColor(128, 255, 128), Black, 13, 8},
        {"Option6", "Frame2", "80 KBps", {120, 2160, 1215, 255}, QColor(128, 255, 128), Black, 13, 9},
        {"Option7", "Frame2", "96 KBps", {120, 2520, 1215, 255}, QColor(128, 255, 128), Black, 13, 10},
        {"Option8", "Frame2", "112 KBps", {1440, 360, 1215, 255}, QColor(128, 255, 128), Black, 13, 11},
        {"Option9", "Frame2", "128 KBps", {1440, 720, 1215, 255}, QColor(128, 255, 128), Black, 13, 12},
        {"Option10", "Frame2", "160 KBps", {1440, 1080, 1215, 255}, QColor(128, 255, 128), Black, 13, 13},
        {"Option11", "Frame2", "192 KBps", {1440, 1440, 1215, 255}, QColor(128, 255, 128), Black, 13, 14},
        {"Option12", "Frame2", "224 KBps", {1440, 1800, 1215, 255}, QColor(128, 255, 128), Black, 13, 15},
        {"Option13", "Frame2", "256 KBps", {1440, 2160, 1215, 255}, QColor(128, 255, 128), Black, 13, 16},
        {"Option14", "Frame2", "320 KBps", {1440, 2520, 1215, 255}, QColor(128, 255, 128), Black, 13, 17},
        {"Option15", "Frame3", "BladeEnc", {120, 360, 1215, 255}, QColor(0, 128, 128), QColor(255, 255, 128), 11, 19},
        {"Option16", "Frame3", "L3Enc (Emulation)", {120, 840, 2535, 255}, QColor(0, 128, 128), QColor(255, 255, 128), 11, 20},
        {"Option27", "Frame3", "Plugger", {1440, 360, 1215, 255}, QColor(0, 128, 128), QColor(255, 255, 128), 11, 39},
        {"Option17", "Frame4", "Plus haute", {120, 480, 1215, 255}, QColor(192, 192, 0), Black, 11, 22},
        {"Option18", "Frame4", "Haute", {120, 840, 1215, 255}, QColor(192, 192, 0), Black, 11, 23},
        {"Option19", "Frame4", "Normale", {120, 1200, 1215, 255}, QColor(192, 192, 0), Black, 11, 24},
        {"Option20", "Frame4", "Basse", {1440, 480, 1215, 255}, QColor(192, 192, 0), Black, 11, 25},
        {"Option21", "Frame4", "Plus Basse", {1440, 840, 1215, 255}, QColor(192, 192, 0), Black, 11, 26},
        {"Option22", "Frame4", "Ralenti", {1440, 1200, 1215, 255}, QColor(192, 192, 0), Black, 11, 27},
        {"Option23", "Frame5", "Un seul fichier", {120, 360, 2535, 240}, QColor(255, 128, 0), QColor(0, 64, 0), 13, 29},
        {"Option24", "Frame5", "Tous les fichiers", {3000, 360, 2535, 255}, QColor(255, 128, 0), QColor(0, 64, 0), 13, 30},
        {"Option25", "Frame6", "Mono", {120, 360, 1215, 255}, QColor(128, 255, 255), QColor(0, 0, 255), 13, 33},
        {"Option26", "Frame6", "Stéréo", {1440, 360, 1215, 255}, QColor(128, 255, 255), QColor(0, 0, 255), 13, 34},
    };
    return rows;
}

// 15 twips make a pixel at 96 dots per inch. "Ouvrir" at {6120, 120, 1455, 495} becomes {408, 8,
// 97, 33}. The numbers in the table are multiples of 15, so the division loses nothing; a new row
// that is not would be cut to the pixel below.
QRect pixels(const QRect &twips)
{
    return {twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15};
}

// The palette roles a control paints its background and its text with.
std::pair<QPalette::ColorRole, QPalette::ColorRole> rolesOf(const QWidget *widget)
{
    if (qobject_cast<const QPushButton *>(widget))
        return {QPalette::Button, QPalette::ButtonText};
    if (qobject_cast<const QPlainTextEdit *>(widget))
        return {QPalette::Base, QPalette::Text};
    // Radio buttons, check boxes and frames paint on the window roles. The first test is for
    // QPushButton and not QAbstractButton, which would take in the radio buttons as well.
    return {QPalette::Window, QPalette::WindowText};
}

QString captionOf(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(widget))
        return frame->title();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return text->toPlainText();
    // A kind of widget not handled here gives a text no row expects, so it fails the comparison
    // instead of passing as empty.
    return QStringLiteral("?");
}

// The tolerance holds for each channel separately and includes its limit. Transparency is ignored.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The control painted on its own, without what it holds.
QImage paintedAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    // Magenta is in no row of the table, so a spot the control leaves unpainted cannot pass for
    // one of its colours.
    image.fill(Qt::magenta);
    // The flags leave out DrawChildren, without which a frame would be covered by the groups and
    // buttons inside it.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The contrast of two colours, as WCAG computes it: 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    // Each channel is first turned from its sRGB value into linear light, then weighted: green
    // counts most, blue least.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel of `area` that stands out most against `background`: a caption's
// colour where its strokes cover whole pixels.
QColor mostContrasting(const QImage &image, const QRect &area, const QColor &background)
{
    // Starts at the background, whose contrast with itself is 1. An empty area, or one without a
    // caption, returns the background unchanged. The area must lie inside the image.
    QColor best = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(QColor(image.pixel(x, y)), background) > contrast(best, background))
                best = QColor(image.pixel(x, y));
    return best;
}

enum class Theme { Light, Dark, HighContrast };

// A desktop's palette: the style's own light one, a dark one as a dark
// theme gives, white on black as a high-contrast theme gives.
QPalette desktopPalette(Theme theme)
{
    // Taken from the style rather than the application, so a palette set earlier by a test does
    // not leak into the next theme.
    QPalette palette = QApplication::style()->standardPalette();
    if (theme == Theme::Light)
        return palette;
    const bool dark = theme == Theme::Dark;
    const QColor back = dark ? QColor(53, 53, 53) : Qt::black;
    const QColor field = dark ? QColor(35, 35, 35) : Qt::black;
    const QColor text = Qt::white;
    // The disabled group keeps the style's colours; no control is disabled in the test that uses
    // these palettes.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, back);
        palette.setColor(group, QPalette::Button, back);
        palette.setColor(group, QPalette::Base, field);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, text);
        palette.setColor(group, QPalette::Highlight, dark ? QColor(42, 130, 218) : QColor(Qt::yellow));
    }
    return palette;
}

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(Theme)

namespace {

// The page the window's own controls sit on.
QWidget *page(const Form1 &form)
{
    // Needs a form that has a ClientArea: the result of the search is used without a test.
    return form.findChild<ClientArea *>()->page();
}

// Stops at the first match. The tolerance is there for captions, whose smoothed strokes seldom
// have their exact colour over many pixels.
bool contains(const QImage &image, const QColor &colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(QColor(image.pixel(x, y)), colour, tolerance))
                return true;
    return false;
}

}  // namespace

class TestForm1Layout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void control_data();
    void control();
    void coloursWhateverTheTheme_data();
    void coloursWhateverTheTheme();
    void tabOrderFollowsTabIndex();
    void tabStopsOnTheSelectedButtons_data();
    void tabStopsOnTheSelectedButtons();
    void arrowsMoveWithinTheGroup_data();
    void arrowsMoveWithinTheGroup();
    void window();
    void stateBeforeStartUp();
    void resizingMovesNothing();
    void cannotBeMaximized();
    void framesAreExclusiveGroups_data();
    void framesAreExclusiveGroups();
    void checkBoxesAreIndependent();
    void longMessageStaysOnOneLine();
    void wholeMessageInTheTooltipWhenWiderThanTheBox_data();
    void wholeMessageInTheTooltipWhenWiderThanTheBox();
    void disabledEcouterIsGreyed();

private:
    // Shared by control, tabOrderFollowsTabIndex and window. control leaves text in its Text1, so
    // a test that needs an untouched state builds a form of its own. It goes with the test object,
    // before the QApplication.
    std::unique_ptr<Form1> form_;
};

void TestForm1Layout::initTestCase()
{
    // Comes before any form exists. The sampled points and shading tolerances below suit Fusion
    // and could fail under another style.
    QApplication::setStyle(QStringLiteral("Fusion"));
    form_ = std::make_unique<Form1>(std::make_unique<ScriptedDialog>());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestForm1Layout::control_data()
{
    QTest::addColumn<Expected>("expected");
    // The control's name is the row's tag, so a failure names the control and one row can be run
    // alone.
    for (const Expected &row : layout())
        QTest::newRow(qPrintable(row.name)) << row;
}

void TestForm1Layout::control()
{
    QFETCH(Expected, expected);
    // The object name is the link between the table and the window: renaming a control in the form
    // fails here.
    auto *widget = form_->findChild<QWidget *>(expected.name);
    QVERIFY(widget != nullptr);
    // The window's own controls sit on its client area's page.
    if (expected.container == QLatin1String("Form1"))
        QCOMPARE(widget->parentWidget(), page(*form_));
    else
        QCOMPARE(widget->parentWidget()->objectName(), expected.container);
    QCOMPARE(widget->geometry(), pixels(expected.twips));
    // Text1 has no caption in the table; stateBeforeStartUp checks that it starts empty.
    if (!expected.caption.isEmpty())
        QCOMPARE(captionOf(widget), expected.caption);

    // QFontInfo tells which font is really used, while QFont only repeats the request. A
    // substituted family or size therefore shows up here.
    const QFontInfo font(widget->font());
    QCOMPARE(font.pixelSize(), expected.fontPixels);
    QVERIFY(font.bold());
    QVERIFY(!font.italic());
    QVERIFY(!font.underline());
    QCOMPARE(font.family(), serifFamily());
    // The check above would accept whatever serifFamily() returns; this one limits it to the three
    // families the window is meant for.
    QVERIFY(QStringList({"MS Serif", "Liberation Serif", "DejaVu Serif"}).contains(font.family()));

    const auto [backRole, textRole] = rolesOf(widget);
    const QPalette standard = QApplication::palette();
    // A colour left to the desktop is compared with the application's palette, so these rows hold
    // whatever that palette is.
    const QColor back = expected.background.isValid() ? expected.background : standard.color(backRole);
    const QColor text = expected.text.isValid() ? expected.text : standard.color(textRole);
    QCOMPARE(widget->palette().color(backRole), back);
    QCOMPARE(widget->palette().color(textRole), text);

    // What shows on the screen.
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // A button of the layout's own colour shows exactly that colour on
        // its face; Fusion shades a system button from its colour.
        const QImage face = button->grab().toImage();
        if (expected.background.isValid()) {
            // On a face of 97 by 33 pixels these are (4, 4), (8, 16) and (92, 28): two corners
            // inside the border and a point left of the centred caption.
            for (const QPoint at : {QPoint(4, 4), QPoint(8, face.height() / 2), QPoint(face.width() - 5, face.height() - 5)})
                QCOMPARE(QColor(face.pixel(at)), back);
        } else {
            const QColor shown(face.pixel(8, face.height() / 2));
            // 24 steps per channel leave room for the style's gradient and still reject a
            // different colour.
            QVERIFY2(near(shown, back, 24), qPrintable(shown.name()));
        }
    } else if (auto *textBox = qobject_cast<QPlainTextEdit *>(widget)) {
        // The box starts empty, and a text colour can be found in the picture only if there is
        // text.
        textBox->setPlainText(QStringLiteral("Encodage avorté"));
        const QImage image = textBox->grab().toImage();
        // Near the right edge and above the line's middle, beyond the end of this short text.
        QCOMPARE(QColor(image.pixel(image.width() - 6, 4)), back);
        QVERIFY(contains(image, text, 40));
    } else {
        // The top right corner: beside a frame's title, above its line.
        const QImage image = paintedAlone(widget);
        // The children are not painted, so a frame's corner shows the frame itself even where a
        // group might reach it.
        QCOMPARE(QColor(image.pixel(image.width() - 3, 3)), back);
        QVERIFY(contains(image, text, 40));
    }
}

void TestForm1Layout::coloursWhateverTheTheme_data()
{
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<Expected>("expected");
    // A control of each kind and of each group.
    const QStringList controls{"Option1", "Option15", "Option17", "Option23", "Option25", "Check1",
                               "Check2",  "Frame2",   "Frame1",   "Command4", "Text1"};
    // Three themes by eleven controls make 33 rows. The controls chosen have both colours set in
    // the table. A row with a system colour could not be used, as the test compares with the
    // table's colours directly.
    for (const auto &[theme, name] : {std::pair(Theme::Light, "light"), std::pair(Theme::Dark, "dark"),
                                      std::pair(Theme::HighContrast, "high contrast")}) {
        for (const Expected &row : layout()) {
            if (controls.contains(row.name))
                QTest::addRow("%s %s", name, qPrintable(row.name)) << theme << row;
        }
    }
}

// Under any desktop theme, each caption on a background of the layout's
// own shows in the layout's colour, so its contrast stays the layout's; the
// indicators keep a white face with a dark mark.
void TestForm1Layout::coloursWhateverTheTheme()
{
    QFETCH(Theme, theme);
    QFETCH(Expected, expected);
    // A failed check returns from the function at once, so the palette is put back by a guard and
    // not by a last line. The form is declared after the guard and is destroyed first, while the
    // theme is still in place.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(desktopPalette(theme));
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });

    // Built after the palette is set, so that the form takes its colours under the theme being
    // tested, as it would when the program starts on such a desktop.
    Form1 form(std::make_unique<ScriptedDialog>());
    // One button of each of the five groups. When the control tested is another button of a group,
    // checking it below moves that group's selection.
    for (int n : {9, 15, 20, 23, 26})
        form.setOption(n, true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *widget = form.findChild<QWidget *>(expected.name);
    QVERIFY(widget != nullptr);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    // "A Propos" is a QAbstractButton too, but cannot be checked and has no mark to look at.
    const bool indicator = button != nullptr && button->isCheckable();
    if (indicator)
        button->setChecked(true);
    if (auto *line = qobject_cast<QPlainTextEdit *>(widget))
        line->setPlainText(QStringLiteral("Encodage avorté"));

    // Where the caption is, and a point of plain background beside it; a
    // frame without the groups it holds.
    const QImage image = qobject_cast<QGroupBox *>(widget) ? paintedAlone(widget) : widget->grab().toImage();
    // Starting values for the cases below. The point near the top right corner is kept for radio
    // buttons, check boxes and frames; the text line and the button replace it.
    QRect caption = image.rect();
    QPoint background(image.width() - 3, 3);
    QStyleOptionButton option;
    // The style needs the widget's size and state to say where it draws the indicator. The
    // rectangle stays empty for a control without one.
    option.initFrom(widget);
    QRect mark;
    if (qobject_cast<QRadioButton *>(widget))
        mark = widget->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, widget);
    else if (qobject_cast<QCheckBox *>(widget))
        mark = widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget);
    // The caption area must hold nothing but caption and background, or another colour could win
    // as the most contrasting. The indicator is cut off on the left, a frame is reduced to its
    // title strip, and the text line to its viewport, without border or scroll bar.
    if (indicator)
        caption.setLeft(mark.right() + 2);
    else if (qobject_cast<QGroupBox *>(widget))
        caption.setBottom(QFontMetrics(widget->font()).height());
    else if (auto *line = qobject_cast<QPlainTextEdit *>(widget))
        caption = line->viewport()->geometry(), background = QPoint(image.width() - 6, 4);
    else
        caption = image.rect().adjusted(4, 4, -4, -4), background = QPoint(4, 4);  // a button's face
    QCOMPARE(QColor(image.pixel(background)), expected.background);
    const QColor text = mostContrasting(image, caption, expected.background);
    const double wanted = contrast(expected.text, expected.background);
    // Within 5 percent of the table's contrast, for strokes that smoothing keeps from their full
    // colour. "Options" in red on yellow has 0.978 / 0.263, about 3.7, so 3.5 to 3.9 passes.
    QVERIFY2(std::abs(contrast(text, expected.background) - wanted) <= 0.05 * wanted,
             qPrintable(QStringLiteral("%1 shows %2: %3:1 against %4:1")
                            .arg(expected.name, text.name())
                            .arg(contrast(text, expected.background), 0, 'f', 1)
                            .arg(wanted, 0, 'f', 1)));

    if (indicator) {
        // The face is white, the mark on it stands out.
        const QRect inside = mark.adjusted(mark.width() / 5, mark.height() / 5, -mark.width() / 5, -mark.height() / 5);
        // The same search run twice: what contrasts most with black is the lightest pixel, the
        // face, and what contrasts most with white is the darkest, the mark. The area was narrowed
        // by a fifth on each side to keep the indicator's border out.
        const QColor face = mostContrasting(image, inside, Qt::black);
        const QColor stroke = mostContrasting(image, inside, Qt::white);
        QCOMPARE(face, ControlPalette::fromBgr(ControlPalette::IndicatorFace));
        // A contrast of 3 to 1 is asked of the mark, less than the captions of most controls have.
        QVERIFY2(contrast(stroke, face) >= 3, qPrintable(stroke.name()));
    }
}

void TestForm1Layout::tabOrderFollowsTabIndex()
{
    QList<Expected> rows = layout();
    // Takes the six frames out of the copy, which leaves 35 of the 41 rows.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const Expected &row) { return row.name.startsWith(QLatin1String("Frame")); }),
               rows.end());
    std::sort(rows.begin(), rows.end(), [](const Expected &a, const Expected &b) { return a.tabIndex < b.tabIndex; });
    QStringList expected;
    for (const Expected &row : rows)
        expected << row.name;

    // Walk the focus chain from "Ouvrir" through every control of the
    // layout (Tab stops at some of them: tabStopsOnTheSelectedButtons).
    QStringList order;
    QWidget *start = form_->command(Command::Ouvrir);
    QWidget *widget = start;
    // The focus chain is a ring, so a complete walk ends where it began. It also passes through
    // widgets that are not in the table, such as the page, and these are skipped by name. The size
    // test ends the walk if it never meets the start again, after one name too many, enough for
    // the comparison to fail.
    do {
        if (widget->window() == form_.get() && expected.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start && order.size() <= expected.size());
    QCOMPARE(order, expected);

    // The frames were left out of the walk, so their part is checked here: neither Tab nor a click
    // may give them the focus.
    for (int n = 1; n <= 6; ++n)
        QCOMPARE(form_->frame(n)->focusPolicy(), Qt::NoFocus);
}

void TestForm1Layout::tabStopsOnTheSelectedButtons_data()
{
    QTest::addColumn<QList<int>>("selected");    // options selected, in this order
    QTest::addColumn<QList<int>>("deselected");  // then deselected
    QTest::addColumn<QStringList>("stops");      // Tab from "Ouvrir", round to it

    // One stop per group, at its selected button, in the order of the tab numbers: 0, 1, 12, 19,
    // 25, 29, 31, 34, 35, 36, 37, 38, 40.
    const QStringList defaults{"Command1", "Command2", "Option9", "Option15", "Option20", "Option23", "Check1",
                               "Option26", "Check2", "Command3", "Command4", "Command5", "Text1"};
    QTest::newRow("the defaults") << QList<int>{9, 15, 20, 23, 26} << QList<int>{} << defaults;
    // Each group entered where its selection stands in the tab order:
    // "Plugger" comes after "Lisez-moi".
    QTest::newRow("other choices") << QList<int>{3, 27, 22, 24, 25} << QList<int>{}
                                   << QStringList{"Command1", "Command2", "Option3", "Option22", "Option24", "Check1",
                                                  "Option25", "Check2", "Command3", "Command4", "Command5",
                                                  "Option27", "Text1"};
    // A group without a selection, as the rules leave the priorities with
    // "L3Enc (Emulation)": its first button.
    QTest::newRow("no priority") << QList<int>{14, 16, 20, 23, 26} << QList<int>{20}
                                 << QStringList{"Command1", "Command2", "Option14", "Option16", "Option17", "Option23",
                                                "Check1", "Option26", "Check2", "Command3", "Command4", "Command5",
                                                "Text1"};
}

void TestForm1Layout::tabStopsOnTheSelectedButtons()
{
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, deselected);
    QFETCH(QStringList, stops);
    Form1 form(std::make_unique<ScriptedDialog>());
    for (int n : selected)
        form.setOption(n, true);
    // Done after the selections, since the case to reach is a group whose button was selected and
    // then cleared, with nothing selected in its place.
    for (int n : deselected)
        form.setOption(n, false);
    form.show();
    // Active and not merely exposed: the application has a focus widget only while one of its
    // windows is active.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget *start = form.command(Command::Ouvrir);
    start->setFocus();

    // The Tab walk ends with the focus back on "Ouvrir", which is where the Backtab walk has to
    // begin.
    for (const auto &[key, order] : {std::pair(Qt::Key_Tab, stops),
                                     std::pair(Qt::Key_Backtab, QStringList(stops.crbegin(), stops.crend()))}) {
        QStringList reached;
        QWidget *focus = start;
        // Each key goes to the widget that has the focus at that moment, as for a user. The loop
        // ends on return to the start, or after one stop more than expected if the focus is caught
        // elsewhere.
        do {
            reached << focus->objectName();
            QTest::keyClick(focus, key);
            focus = QApplication::focusWidget();
        } while (focus != start && reached.size() <= stops.size());
        // Walking back gives Command1, Text1, Command5 and so on down to Command2, while the
        // reversed list runs from Text1 to Command1. Moving the first name to the end lines them
        // up.
        if (key == Qt::Key_Backtab)
            reached.move(0, reached.size() - 1);  // the walk back starts where the list ends
        QCOMPARE(reached, order);
    }
}

void TestForm1Layout::arrowsMoveWithinTheGroup_data()
{
    QTest::addColumn<int>("from");  // selected, with the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");    // selected, with the focus, after the key

    // In the tab order of the group and round it, whatever the columns.
    QTest::newRow("Down, 128 to 160") << 9 << int(Qt::Key_Down) << 10;
    QTest::newRow("Right, 32 to 40") << 1 << int(Qt::Key_Right) << 2;
    // "96" is the last button of the left column and "112" the first of the right one, so Down
    // goes across and up on the screen.
    QTest::newRow("Down, 96 to 112") << 7 << int(Qt::Key_Down) << 8;
    QTest::newRow("Left, 112 to 96") << 8 << int(Qt::Key_Left) << 7;
    QTest::newRow("Down, 320 round to 32") << 14 << int(Qt::Key_Down) << 1;
    QTest::newRow("Up, 32 round to 320") << 1 << int(Qt::Key_Up) << 14;
    // "Plugger" stands beside "BladeEnc" on the screen but has tab number 39, after 19 and 20.
    // That makes it the last of its group.
    QTest::newRow("Down, L3Enc to Plugger") << 16 << int(Qt::Key_Down) << 27;
    QTest::newRow("Right, Plugger round to BladeEnc") << 27 << int(Qt::Key_Right) << 15;
    QTest::newRow("Up, Basse to Normale") << 20 << int(Qt::Key_Up) << 19;
    QTest::newRow("Up, Stéréo to Mono") << 26 << int(Qt::Key_Up) << 25;
}

void TestForm1Layout::arrowsMoveWithinTheGroup()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    Form1 form(std::make_unique<ScriptedDialog>());
    const QList<int> others{9, 15, 20, 23, 26};
    for (int n : others)
        form.setOption(n, true);
    // Comes after the defaults and replaces the one of its own group; the other four stay and are
    // checked at the end.
    form.setOption(from, true);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.option(from)->setFocus();
    // The window system may grant the focus a little later, so the test waits for it before
    // sending the key.
    QTRY_COMPARE(QApplication::focusWidget(), form.option(from));

    QTest::keyClick(form.option(from), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), form.option(to));
    QVERIFY(form.option(to)->isChecked());
    QVERIFY(!form.option(from)->isChecked());
    // The focus shows: a dotted frame round the caption, in its colour.
    QRadioButton *focused = form.option(to);
    QStyleOptionButton option;
    option.initFrom(focused);
    // initFrom copies size, state and palette but not the caption, and the style needs the caption
    // to work out the focus rectangle.
    option.text = focused->text();
    const QRect frame = focused->style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, focused);
    const QImage image = focused->grab().toImage();
    // Counts pixels of the caption's colour along the top edge of the frame. A dotted line covers
    // about half of them, so a third is asked for: 20 dots on a width of 60.
    int dots = 0;
    for (int x = frame.left(); x <= frame.right(); ++x)
        dots += QColor(image.pixel(x, frame.top())) == focused->palette().color(QPalette::WindowText) ? 1 : 0;
    QVERIFY2(dots >= frame.width() / 3, qPrintable(QString::number(dots)));
    // The other groups keep their selection.
    for (int n : others) {
        // The button of the same group was deselected by the move, so it is passed over.
        if (form.option(n)->group() != form.option(from)->group())
            QVERIFY2(form.option(n)->isChecked(), qPrintable(QString::number(n)));
    }
}

void TestForm1Layout::window()
{
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->size(), QSize(512, 402));  // 7680 x 6030 twips
    // The page fills the window, at the top left, with no scroll bar.
    ClientArea *client = form_->findChild<ClientArea *>();
    // At its design size the form has to give the client area all its room, or scroll bars would
    // appear and hide part of the page.
    QCOMPARE(client->geometry(), form_->rect());
    QCOMPARE(page(*form_)->geometry(), QRect(0, 0, 512, 402));
    QVERIFY(!client->horizontalScrollBar()->isVisible());
    QVERIFY(!client->verticalScrollBar()->isVisible());
    QCOMPARE(form_->palette().color(QPalette::Window), QColor(64, 0, 64));
    const QImage image = paintedAlone(form_.get());
    // Three pixels in from the bottom right corner. The nearest control, "Lisez-moi", ends at x
    // 504 and y 392, so this is plain background.
    QCOMPARE(QColor(image.pixel(509, 399)), QColor(64, 0, 64));

    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Taking the button away does not stop a program from maximizing the window; cannotBeMaximized
    // covers that.
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form_->windowIcon().isNull());
    QVERIFY(form_->windowIcon().availableSizes().contains(QSize(32, 32)));

    QCOMPARE(form_->timer1()->objectName(), QStringLiteral("Timer1"));
    QCOMPARE(form_->timer1()->interval(), 500);
    QVERIFY(!form_->timer1()->isSingleShot());
    // The timer runs without the test starting it, and keeps firing every 500 ms while the shared
    // form exists.
    QVERIFY(form_->timer1()->isActive());
}

void TestForm1Layout::stateBeforeStartUp()
{
    // A form of its own, never shown and with no option set, as the constructor leaves it.
    Form1 form(std::make_unique<ScriptedDialog>());
    for (int n = 1; n <= 27; ++n) {
        QVERIFY(!form.option(n)->isChecked());
        QVERIFY(form.option(n)->isEnabled());
        // isHidden and not isVisible: in a window not yet shown no control is visible, but only
        // one hidden on purpose is hidden.
        QVERIFY(!form.option(n)->isHidden());
    }
    for (int n = 1; n <= 2; ++n)
        QVERIFY(!form.check(n)->isChecked());
    for (int n = 1; n <= 5; ++n) {
        QVERIFY(form.command(n)->isEnabled());
        QVERIFY(!form.command(n)->isDefault());
        QVERIFY(!form.command(n)->autoDefault());
    }
    QVERIFY(form.text1()->toPlainText().isEmpty());
    // Read-only, its text selectable and copyable by mouse and keyboard.
    QVERIFY(form.text1()->isReadOnly());
    // An exact comparison, so an added flag, such as one that lets the text be edited, fails as
    // well as a missing one.
    QCOMPARE(form.text1()->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(form.text1()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.text1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Asked of the form and not the application: it names the control that will get the focus once
    // the window is active, and works before it is shown.
    QCOMPARE(form.focusWidget(), form.command(Command::Ouvrir));
    QVERIFY(form.state().res.isEmpty());
    QVERIFY(form.state().chemin.isEmpty());
}

void TestForm1Layout::resizingMovesNothing()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // One size larger than the 512 by 402 page and one smaller, where the page no longer fits in
    // the window.
    for (const QSize size : {QSize(800, 700), QSize(200, 150)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        for (const Expected &row : layout()) {
            auto *widget = form.findChild<QWidget *>(row.name);
            // The geometry is relative to the parent, so a page that has been scrolled or moved in
            // the window still gives the table's numbers.
            QCOMPARE(widget->geometry(), pixels(row.twips));
        }
    }
}

void TestForm1Layout::cannotBeMaximized()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showMaximized();
    // Lets the window system's answer arrive before the state is read; read at once, it might not
    // yet show a change.
    QCoreApplication::processEvents();
    QVERIFY(!(form.windowState() & Qt::WindowMaximized));
    // The first row of the table in pixels: 6120 / 15 = 408 and 120 / 15 = 8, so the control was
    // neither moved nor stretched.
    QCOMPARE(form.command(Command::Ouvrir)->geometry(), QRect(408, 8, 97, 33));
}

void TestForm1Layout::framesAreExclusiveGroups_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QList<int>>("deselected");   // selected before, off after the click
    QTest::addColumn<QList<int>>("untouched");    // selected before and after

    // In each row the two lists together make the same five defaults, one per group, of which the
    // click may change only the one in its own group.
    QTest::newRow("Plugger") << 27 << QList<int>{15} << QList<int>{9, 20, 23, 26};
    QTest::newRow("L3Enc") << 16 << QList<int>{15} << QList<int>{9, 20, 23, 26};
    QTest::newRow("a bitrate") << 3 << QList<int>{9} << QList<int>{15, 20, 23, 26};
    QTest::newRow("a priority") << 22 << QList<int>{20} << QList<int>{9, 15, 23, 26};
    QTest::newRow("all files") << 24 << QList<int>{23} << QList<int>{9, 15, 20, 26};
    QTest::newRow("mono") << 25 << QList<int>{26} << QList<int>{9, 15, 20, 23};
}

void TestForm1Layout::framesAreExclusiveGroups()
{
    QFETCH(int, clicked);
    QFETCH(QList<int>, deselected);
    QFETCH(QList<int>, untouched);

    Form1 form(std::make_unique<ScriptedDialog>());
    // Sets the five defaults before the click, so that a group wrongly joined to another would
    // lose its selection and be noticed.
    for (int n : deselected + untouched)
        form.setOption(n, true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QRadioButton *button = form.option(clicked);
    // Clicks at the left, on the indicator. A radio button reacts only over its indicator and
    // caption, and the middle of a wide button with a short caption can miss both.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    QVERIFY(button->isChecked());
    for (int n : deselected)
        QVERIFY2(!form.option(n)->isChecked(), qPrintable(QString::number(n)));
    for (int n : untouched)
        QVERIFY2(form.option(n)->isChecked(), qPrintable(QString::number(n)));

    // A click on the selected button keeps it selected.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    // A group of exclusive buttons cannot be emptied by clicking, unlike the check boxes below.
    QVERIFY(button->isChecked());
}

void TestForm1Layout::checkBoxesAreIndependent()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Three clicks: the first box on, the second on, the first off again. After each one both
    // boxes are read, so a link between them would show in either direction.
    QTest::mouseClick(form.check(Check::Crc), Qt::LeftButton);
    QVERIFY(form.check(Check::Crc)->isChecked());
    QVERIFY(!form.check(Check::DeleteSource)->isChecked());
    QTest::mouseClick(form.check(Check::DeleteSource), Qt::LeftButton);
    QVERIFY(form.check(Check::Crc)->isChecked());
    QVERIFY(form.check(Check::DeleteSource)->isChecked());
    QTest::mouseClick(form.check(Check::Crc), Qt::LeftButton);
    QVERIFY(!form.check(Check::Crc)->isChecked());
    QVERIFY(form.check(Check::DeleteSource)->isChecked());
}

void TestForm1Layout::longMessageStaysOnOneLine()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // 300 letters without a space, far wider than the box's 393 pixels.
    const QString message = QStringLiteral("Encodage achevé en: ") + QString(300, QLatin1Char('x')) + QStringLiteral(".mp3");
    form.setStatus(message);
    QCoreApplication::processEvents();
    QCOMPARE(form.text1()->toPlainText(), message);
    QCOMPARE(form.text1()->document()->lineCount(), 1);
    // The document's count could miss a wrap that the layout of the block shows: one paragraph
    // broken to fit the box would have several lines here.
    QCOMPARE(form.text1()->document()->firstBlock().layout()->lineCount(), 1);
    // A range above 0 means that the text goes past the box and that its end can be reached by
    // scrolling.
    QVERIFY(form.text1()->horizontalScrollBar()->maximum() > 0);
}

void TestForm1Layout::wholeMessageInTheTooltipWhenWiderThanTheBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("tooltip");
    // The tooltip is expected only where the text is wider than the box. The short and the empty
    // message also show that an earlier tooltip is taken away.
    QTest::newRow("short") << QStringLiteral("Encodage avorté") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("long path") << QStringLiteral("Encodage achevé en: /home/utilisateur/Musique/Mp3/un titre très long.mp3")
                               << true;
    // Characters that would read as markup show as they are.
    QTest::newRow("markup in a name") << QStringLiteral("Encodage achevé en: /tmp/<b>gras</b> & co/Mp3/x &amp; y.mp3 "
                                                        "(fichiers non encodés : <i>a</i>.wav)")
                                      << true;
}

void TestForm1Layout::wholeMessageInTheTooltipWhenWiderThanTheBox()
{
    QFETCH(QString, message);
    QFETCH(bool, tooltip);
    Form1 form(std::make_unique<ScriptedDialog>());
    // Gives the box a tooltip first. Without it, the rows that expect none would pass even if an
    // old one were never cleared.
    form.setStatus(QStringLiteral("un texte assez long pour avoir une bulle, sans aucun doute possible ici"));
    form.setStatus(message);
    const QString tip = form.text1()->toolTip();
    QCOMPARE(!tip.isEmpty(), tooltip);
    if (tooltip)
        QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(), message);
    // Any text the line shows is measured the same way.
    form.text1()->setPlainText(QStringLiteral("x"));
    // Set on the box directly, without setStatus, so the tooltip has to follow the box's text and
    // not the call.
    QVERIFY(form.text1()->toolTip().isEmpty());
}

void TestForm1Layout::disabledEcouterIsGreyed()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPushButton *ecouter = form.command(Command::Ecouter);
    const QPalette standard = QApplication::palette();
    const QColor enabledText = standard.color(QPalette::Active, QPalette::ButtonText);
    const QColor disabledText = standard.color(QPalette::Disabled, QPalette::ButtonText);
    // The next checks allow differences of 30 and 16. If the two colours lay closer than 60 in all
    // channels, finding one might also mean finding the other.
    QVERIFY(!near(enabledText, disabledText, 60));

    // Shows that the enabled colour can be found in the picture at all, which gives its absence
    // below a meaning.
    QVERIFY(contains(ecouter->grab().toImage(), enabledText, 30));
    form.setListenEnabled(false);
    // One picture serves both checks: the enabled colour has to be gone and the disabled one
    // present, which a caption that merely disappeared would not satisfy.
    const QImage greyed = ecouter->grab().toImage();
    QVERIFY(!contains(greyed, enabledText, 30));
    QVERIFY(contains(greyed, disabledText, 16));
    form.setListenEnabled(true);
    // Back to the first colour, so the grey is a state of the button and not a lasting change to
    // its palette.
    QVERIFY(contains(ecouter->grab().toImage(), enabledText, 30));
}

QTEST_MAIN(TestForm1Layout)
#include "tst_form1layout.moc"
