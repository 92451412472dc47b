#include "form1.h"

#include "appicons.h"
#include "filesounddialog.h"
#include "form2.h"
#include "messages.h"
#include "opencommand.h"
#include "optionrules.h"
#include "outputfolder.h"
#include "readmeviewer.h"
#include "screencentre.h"
#include "serifface.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

enum class Kind { Button, TextBox, Frame, Option, Check };

// Colours are written as in the layout, &H00BBGGRR&; System takes the
// desktop's colour for that element.
constexpr int System = -1;

// One control of the layout. Positions and sizes are in twips (15 a
// pixel), measured from the client area of the container.
struct Control {
    const char *name;
    Kind kind;
    const char *container;  // "Form1" or a frame
    const char *caption;    // UTF-8
    int left, top, width, height;
    int background, foreground;
    int fontPixels;
    int tabIndex;
};

// Font sizes: 8.25, 9.75, 12, 13.5 and 18 points at 96 dots per inch.
constexpr int Pt8 = 11, Pt9 = 13, Pt12 = 16, Pt13 = 18, Pt18 = 24;

// The window's controls, containers before what they hold.
const Control Layout[] = {
    {"Command1", Kind::Button, "Form1", "Ouvrir", 6120, 120, 1455, 495, System, System, Pt13, 0},
    {"Command3", Kind::Button, "Form1", "Ecouter ", 6120, 720, 1455, 495, System, System, Pt13, 36},
    {"Command2", Kind::Button, "Form1", "Quitter", 6120, 1320, 1455, 495, System, System, Pt13, 1},
    {"Command4", Kind::Button, "Form1", "A Propos", 6120, 4800, 1455, 495, 0x000040C0, System, Pt13, 37},
    {"Command5", Kind::Button, "Form1", "Lisez-moi", 6120, 5400, 1455, 495, System, System, Pt13, 38},
    {"Text1", Kind::TextBox, "Form1", "", 120, 5400, 5895, 495, 0x0080FFFF, 0x000000FF, Pt9, 40},
    {"Frame1", Kind::Frame, "Form1", "Options", 120, 120, 5895, 5175, 0x0000FFFF, 0x000000FF, Pt18, 2},

    {"Frame2", Kind::Frame, "Frame1", "Taux de compression", 120, 480, 2775, 2895, 0x000080FF, 0x00000040, Pt12, 3},
    {"Frame3", Kind::Frame, "Frame1", "Encodeur", 3000, 480, 2775, 1215, 0x00FFFF80, 0x00C00000, Pt12, 18},
    {"Frame4", Kind::Frame, "Frame1", "Priorité", 3000, 1800, 2775, 1575, 0x00FF8080, 0x00404000, Pt12, 21},
    {"Frame6", Kind::Frame, "Frame1", "Mono/Stéréo", 120, 3480, 2775, 735, 0x000000FF, 0x0000FFFF, Pt12, 32},
    {"Check1", Kind::Check, "Frame1", "Internet (CRC)", 3000, 3480, 1335, 735, 0x000040C0, 0x00000040, Pt9, 31},
    {"Check2", Kind::Check, "Frame1", "Effacer Wav-Aif", 4440, 3480, 1335, 735, 0x00004080, 0x0080FF80, Pt9, 35},
    {"Frame5", Kind::Frame, "Frame1", "Mono-Multiencodage", 120, 4320, 5655, 735, 0x0000FF00, 0x00000080, Pt12, 28},

    {"Option1", Kind::Option, "Frame2", "32 KBps", 120, 360, 1215, 255, 0x0080FF80, System, Pt9, 4},
    {"Option2", Kind::Option, "Frame2", "40 KBps", 120, 720, 1215, 255, 0x0080FF80, System, Pt9, 5},
    {"Option3", Kind::Option, "Frame2", "48 KBps", 120, 1080, 1215, 255, 0x0080FF80, System, Pt9, 6},
    {"Option4", Kind::Option, "Frame2", "56 KBps", 120, 1440, 1215, 255, 0x0080FF80, System, Pt9, 7},
    {"Option5", Kind::Option, "Frame2", "64 KBps", 120, 1800, 1215, 255, 0x0080FF80, System, Pt9, 8},
    {"Option6", Kind::Option, "Frame2", "80 KBps", 120, 2160, 1215, 255, 0x0080FF80, System, Pt9, 9},
    {"Option7", Kind::Option, "Frame2", "96 KBps", 120, 2520, 1215, 255, 0x0080FF80, System, Pt9, 10},
    {"Option8", Kind::Option, "Frame2", "112 KBps", 1440, 360, 1215, 255, 0x0080FF80, System, Pt9, 11},
    {"Option9", Kind::Option, "Frame2", "128 KBps", 1440, 720, 1215, 255, 0x0080FF80, System, Pt9, 12},
    {"Option10", Kind::Option, "Frame2", "160 KBps", 1440, 1080, 1215, 255, 0x0080FF80, System, Pt9, 13},
    {"Option11", Kind::Option, "Frame2", "192 KBps", 1440, 1440, 1215, 255, 0x0080FF80, System, Pt9, 14},
    {"Option12", Kind::Option, "Frame2", "224 KBps", 1440, 1800, 1215, 255, 0x0080FF80, System, Pt9, 15},
    {"Option13", Kind::Option, "Frame2", "256 KBps", 1440, 2160, 1215, 255, 0x0080FF80, System, Pt9, 16},
    {"Option14", Kind::Option, "Frame2", "320 KBps", 1440, 2520, 1215, 255, 0x0080FF80, System, Pt9, 17},

    {"Option15", Kind::Option, "Frame3", "BladeEnc", 120, 360, 1215, 255, 0x00808000, 0x0080FFFF, Pt8, 19},
    {"Option16", Kind::Option, "Frame3", "L3Enc (Emulation)", 120, 840, 2535, 255, 0x00808000, 0x0080FFFF, Pt8, 20},
    {"Option27", Kind::Option, "Frame3", "Plugger", 1440, 360, 1215, 255, 0x00808000, 0x0080FFFF, Pt8, 39},

    {"Option17", Kind::Option, "Frame4", "Plus haute", 120, 480, 1215, 255, 0x0000C0C0, System, Pt8, 22},
    {"Option18", Kind::Option, "Frame4", "Haute", 120, 840, 1215, 255, 0x0000C0C0, System, Pt8, 23},
    {"Option19", Kind::Option, "Frame4", "Normale", 120, 1200, 1215, 255, 0x0000C0C0, System, Pt8, 24},
    {"Option20", Kind::Option, "Frame4", "Basse", 1440, 480, 1215, 255, 0x0000C0C0, System, Pt8, 25},
    {"Option21", Kind::Option, "Frame4", "Plus Basse", 1440, 840, 1215, 255, 0x0000C0C0, System, Pt8, 26},
    {"Option22", Kind::Option, "Frame4", "Ralenti", 1440, 1200, 1215, 255, 0x0000C0C0, System, Pt8, 27},

    {"Option23", Kind::Option, "Frame5", "Un seul fichier", 120, 360, 2535, 240, 0x000080FF, 0x00004000, Pt9, 29},
    {"Option24", Kind::Option, "Frame5", "Tous les fichiers", 3000, 360, 2535, 255, 0x000080FF, 0x00004000, Pt9, 30},

    {"Option25", Kind::Option, "Frame6", "Mono", 120, 360, 1215, 255, 0x00FFFF80, 0x00FF0000, Pt9, 33},
    {"Option26", Kind::Option, "Frame6", "Stéréo", 1440, 360, 1215, 255, 0x00FFFF80, 0x00FF0000, Pt9, 34},
};

// A check box whose caption wraps onto further lines when it is wider
// than the box, beside an indicator centred in the height; the whole box
// answers a click.
class WrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect();

        QStyleOptionButton indicator = option;
        indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

        QRect label = rect();
        label.setLeft(indicator.rect.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this));
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        style()->drawItemText(&painter, label, flags, palette(), isEnabled(), text(), QPalette::WindowText);

        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = painter.fontMetrics().boundingRect(label, flags, text()).adjusted(-1, 0, 1, 0) & rect();
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// A button whose face is exactly its Button colour: the style's frame and
// label, without the gradient that lightens the face.
class PlainFaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        // Inside the frame and its inner highlight line; pressed, a shade darker.
        const QColor face = palette().color(QPalette::Button);
        painter.fillRect(rect().adjusted(2, 2, -2, -2), isDown() ? face.darker(115) : face);
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

constexpr int TwipsPerPixel = 15;
constexpr int WindowBackground = 0x00400040;

QColor fromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The number at the end of a control name ("Option27" -> 27).
int numberOf(const char *name)
{
    const QString text = QString::fromLatin1(name);
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    return text.mid(start).toInt();
}

// Gives a control its own colours for every role it paints with, so that
// nothing is inherited from the coloured frame it sits in: a System cell
// takes the style's standard colour.
void paint(QWidget *widget, Kind kind, int background, int foreground)
{
    const QPalette standard = QApplication::style()->standardPalette();
    QPalette palette = widget->palette();
    // Every group, so that a disabled control looks disabled (greyed text)
    // where the layout keeps the system's colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                         QPalette::Button, QPalette::ButtonText})
            palette.setColor(group, role, standard.color(group, role));
    }

    const auto set = [&palette](std::initializer_list<QPalette::ColorRole> roles, int bgr) {
        if (bgr == System)
            return;
        for (QPalette::ColorRole role : roles)
            palette.setColor(role, fromBgr(bgr));
    };
    switch (kind) {
    case Kind::Button:
        set({QPalette::Button}, background);
        set({QPalette::ButtonText}, foreground);
        break;
    case Kind::TextBox:
        set({QPalette::Base}, background);
        set({QPalette::Text}, foreground);
        break;
    case Kind::Frame:
        // The title of a frame is drawn in the Text colour by Fusion.
        set({QPalette::Window}, background);
        set({QPalette::WindowText, QPalette::Text}, foreground);
        break;
    case Kind::Option:
    case Kind::Check:
        // Buttons fill with the Button role by default; these take the
        // Window role like the frames they sit in.
        widget->setBackgroundRole(QPalette::Window);
        set({QPalette::Window}, background);
        set({QPalette::WindowText}, foreground);
        break;
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(kind != Kind::Button);
}

}  // namespace

Form1::Form1(std::unique_ptr<SoundDialog> dialog, SideCommands side, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dialog_(std::move(dialog)),
      side_(std::move(side)),
      job_(*this, process_)
{
    if (!dialog_)
        dialog_ = std::make_unique<FileSoundDialog>(this);

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Encodeur MP3"));
    setWindowIcon(mainWindowIcon());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, fromBgr(WindowBackground));
    setPalette(palette);
    setAutoFillBackground(true);
    resize(kClientSize);

    buildControls();

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, &Form1::Timer1_Timer);
    timer1_->start();

    connect(command(1), &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(command(2), &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(command(3), &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(command(4), &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(command(5), &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(&job_, &EncodingJob::ended, this, &Form1::jobEnded);
    connect(text1_, &QPlainTextEdit::textChanged, this, &Form1::updateStatusTip);
    setAcceptDrops(true);
    blocker_.letThrough(this, command(2), [this] { job_.stop(); });

    command(1)->setFocus();
}

Form1::~Form1()
{
    if (busy_)
        setBusy(false);
}

void Form1::buildControls()
{
    std::map<QString, QWidget *> containers{{QStringLiteral("Form1"), this}};
    std::vector<std::pair<int, QWidget *>> tabOrder;

    for (const Control &c : Layout) {
        QWidget *container = containers.at(QString::fromLatin1(c.container));
        const QString caption = QString::fromUtf8(c.caption);
        const int number = numberOf(c.name);
        QWidget *widget = nullptr;
        switch (c.kind) {
        case Kind::Button: {
            auto *button = c.background == System ? new QPushButton(caption, container)
                                                  : new PlainFaceButton(caption, container);
            button->setAutoDefault(false);
            button->setDefault(false);
            commands_[number] = button;
            widget = button;
            break;
        }
        case Kind::TextBox: {
            text1_ = new QPlainTextEdit(container);
            text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
            text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            text1_->setReadOnly(false);
            text1_->setTabChangesFocus(true);
            text1_->document()->setDocumentMargin(1);
            // A drop onto the message box is the window's, not text to insert.
            text1_->setAcceptDrops(false);
            text1_->viewport()->setAcceptDrops(false);
            widget = text1_;
            break;
        }
        case Kind::Frame: {
            auto *frame = new QGroupBox(caption, container);
            frames_[number] = frame;
            containers[QString::fromLatin1(c.name)] = frame;
            widget = frame;
            break;
        }
        case Kind::Option: {
            auto *button = new QRadioButton(caption, container);
            // One exclusive group a frame.
            auto *group = container->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
            if (group == nullptr)
                group = new QButtonGroup(container);
            group->addButton(button, number);
            groupOf_[number] = group;
            options_[number] = button;
            widget = button;
            break;
        }
        case Kind::Check: {
            auto *box = new WrappingCheckBox(caption, container);
            checks_[number] = box;
            widget = box;
            break;
        }
        }
        widget->setObjectName(QString::fromLatin1(c.name));
        widget->setGeometry(c.left / TwipsPerPixel, c.top / TwipsPerPixel, c.width / TwipsPerPixel,
                            c.height / TwipsPerPixel);
        widget->setFont(serifFace(c.fontPixels));
        paint(widget, c.kind, c.background, c.foreground);
        if (c.kind == Kind::Frame)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            tabOrder.emplace_back(c.tabIndex, widget);
    }

    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
}

QRadioButton *Form1::option(int number) const
{
    return options_.at(number);
}

QCheckBox *Form1::check(int number) const
{
    return checks_.at(number);
}

QPushButton *Form1::command(int number) const
{
    return commands_.at(number);
}

QGroupBox *Form1::frame(int number) const
{
    return frames_.at(number);
}

void Form1::setOption(int number, bool selected)
{
    QRadioButton *button = option(number);
    if (selected) {
        button->setChecked(true);
        return;
    }
    if (!button->isChecked())
        return;
    // An exclusive group refuses to lose its last selection; lift the rule
    // for the one write.
    QButtonGroup *group = groupOf_.at(number);
    group->setExclusive(false);
    button->setChecked(false);
    group->setExclusive(true);
}

// ---------------------------------------------------------------- start-up

void Form1::centre()
{
    const QSize outer = centreOnScreen(*this);
    if (outer.isValid())
        centredOuter_ = outer;
}

void Form1::Form_Load(const QString &applicationFolder)
{
    centre();
    awaitingFrame_ = true;

    setStatus(Messages::Welcome);

    setOption(9, true);
    setOption(15, true);
    setOption(20, true);
    setOption(23, true);
    setOption(26, true);

    JobState &state = job_.state();
    state.res = applicationFolder + QLatin1Char('/');
    state.chemin = OutputFolder::choose(state.res);

    setWindowTitle(QStringLiteral(" Encodeur MP3") + QStringLiteral("  (Résultat en ") + state.chemin
                   + QStringLiteral(")"));
}

bool Form1::event(QEvent *event)
{
    // A window manager tells the size of its frame only once the window is
    // mapped: centre again, once, with the real outer size.
    if (awaitingFrame_ && isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            if (frameGeometry().size() != centredOuter_) {
                awaitingFrame_ = false;
                centre();
            } else if (event->type() == QEvent::WindowActivate) {
                awaitingFrame_ = false;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

// --------------------------------------------------------------- shut-down

void Form1::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    if (readme_)
        readme_->close();
    OutputFolder::cleanUp(job_.state().chemin);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // During a job: stop the encoder, and close once it has ended, so the
    // clean-up finds no encoder at work.
    if (job_.isRunning()) {
        closeAfterJob_ = true;
        job_.stop();
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void Form1::jobEnded()
{
    if (closeAfterJob_) {
        closeAfterJob_ = false;
        close();
        return;
    }
    // A job the user stopped needs no news.
    if (!job_.wasStopped() && !isActiveWindow())
        notifier_.notify(QStringLiteral("Encodeur MP3"), text1_->toPlainText());
}

void Form1::changeEvent(QEvent *event)
{
    // The title bar offers no maximize button; refuse a maximize asked for
    // some other way (a double click on the title bar, a keyboard shortcut).
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------ option rules

void Form1::Timer1_Timer()
{
    setSettings(withOptionRules(settings()));
}

// --------------------------------------------------------------- JobWindow

EncoderSettings Form1::settings() const
{
    EncoderSettings s;
    for (std::size_t i = 0; i < contract::kBitratesKbps.size(); ++i) {
        if (option(static_cast<int>(i) + 1)->isChecked())
            s.bitrateKbps = contract::kBitratesKbps[i];
    }
    if (option(15)->isChecked())
        s.encoder = EncoderKind::BladeEnc;
    else if (option(16)->isChecked())
        s.encoder = EncoderKind::L3EncEmulation;
    else if (option(27)->isChecked())
        s.encoder = EncoderKind::Plugger;

    for (std::size_t i = 0; i < contract::kPriorities.size(); ++i) {
        if (option(17 + static_cast<int>(i))->isChecked())
            s.priority = contract::kPriorities[i];
    }
    if (option(23)->isChecked())
        s.fileCount = FileCount::OneFile;
    else if (option(24)->isChecked())
        s.fileCount = FileCount::AllFiles;
    if (option(25)->isChecked())
        s.channels = Channels::Mono;
    else if (option(26)->isChecked())
        s.channels = Channels::Stereo;
    s.crc = check(1)->isChecked();
    s.deleteSource = check(2)->isChecked();
    return s;
}

void Form1::setSettings(const EncoderSettings &s)
{
    // Each group: its member selected, the others not (none when it has none).
    for (std::size_t i = 0; i < contract::kBitratesKbps.size(); ++i)
        setOption(static_cast<int>(i) + 1, s.bitrateKbps == contract::kBitratesKbps[i]);
    setOption(15, s.encoder == EncoderKind::BladeEnc);
    setOption(16, s.encoder == EncoderKind::L3EncEmulation);
    setOption(27, s.encoder == EncoderKind::Plugger);
    for (std::size_t i = 0; i < contract::kPriorities.size(); ++i)
        setOption(17 + static_cast<int>(i), s.priority == contract::kPriorities[i]);
    setOption(23, s.fileCount == FileCount::OneFile);
    setOption(24, s.fileCount == FileCount::AllFiles);
    setOption(25, s.channels == Channels::Mono);
    setOption(26, s.channels == Channels::Stereo);
    check(1)->setChecked(s.crc);
    check(2)->setChecked(s.deleteSource);
}

void Form1::selectOneFile()
{
    setOption(23, true);
    setOption(24, false);
}

void Form1::setStatus(const QString &text)
{
    text1_->setPlainText(text);
}

void Form1::showFailure(const JobError &error)
{
    setStatus(Messages::of(error));
}

void Form1::setListenEnabled(bool enabled)
{
    command(3)->setEnabled(enabled);
}

void Form1::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        ++jobsStarted_;
        timer1_->stop();
        qApp->installEventFilter(&blocker_);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&blocker_);
        timer1_->start();
    }
}

// ---------------------------------------------------------------- commands

void Form1::Command1_Click()
{
    OpenCommand(*this, *dialog_, job_).run();
}

void Form1::Command2_Click()
{
    close();
}

void Form1::Command3_Click()
{
    // A player that gives up later is told only while nothing newer has
    // taken the status line.
    const int jobsAtClick = jobsStarted_;
    const auto noPlayer = [this, jobsAtClick](const QString &text) {
        if (!busy_ && jobsStarted_ == jobsAtClick)
            setStatus(text);
    };
    if (const auto message = side_.listen(job_.state().noms, this, noPlayer))
        setStatus(*message);
}

void Form1::Command4_Click()
{
    Form2::showAbout();
}

void Form1::Command5_Click()
{
    side_.readme(job_.state().res, this, [this] { showOwnReadme(); });
}

void Form1::showOwnReadme()
{
    if (unloaded_)
        return;
    if (!readme_)
        readme_ = new ReadmeViewer(this);
    const int error = readme_->load(SideCommands::readmePath(job_.state().res));
    if (error != 0) {
        setStatus(Messages::ReadmeError + QString::number(error));
        return;
    }
    readme_->show();
    readme_->raise();
    readme_->activateWindow();
}

// ------------------------------------------------------------ status line

void Form1::updateStatusTip()
{
    const QString text = text1_->toPlainText();
    const int room = text1_->contentsRect().width() - 2 * static_cast<int>(text1_->document()->documentMargin());
    if (text1_->fontMetrics().horizontalAdvance(text) <= room) {
        text1_->setToolTip(QString());
        return;
    }
    // As rich text kept on one line, so that a name holding "<" shows as it is.
    text1_->setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
}

// ------------------------------------------------------- a file to encode

void Form1::openFile(const QString &path)
{
    if (busy_ || job_.isRunning() || unloaded_)
        return;
    OpenCommand(*this, *dialog_, job_).open(path);
}

std::optional<QString> Form1::droppedSound(const QMimeData *data) const
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    const QFileInfo file(path);
    if (!file.isAbsolute() || file.isDir() || !file.exists())
        return std::nullopt;
    if (!OpenCommand::offers(file.fileName(), settings().encoder == EncoderKind::Plugger))
        return std::nullopt;
    return path;
}

namespace {

// Takes a drag as a copy, never a move: the sender must keep its file.
bool takeAsCopy(QDropEvent *event)
{
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    if (busy_ || !droppedSound(event->mimeData()))
        event->ignore();
    else
        takeAsCopy(event);
}

void Form1::dropEvent(QDropEvent *event)
{
    const std::optional<QString> path = busy_ ? std::nullopt : droppedSound(event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    if (!takeAsCopy(event))
        return;
    // The sender waits for the drop to end: the job starts afterwards.
    QTimer::singleShot(0, this, [this, file = *path] { openFile(file); });
}
