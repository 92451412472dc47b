#include "form2.h"

#include "appicons.h"
#include "commandbutton.h"
#include "screencentre.h"
#include "serifface.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

QPointer<Form2> Form2::instance_;

namespace {
const QString Caption = QStringLiteral(" A propos");
const QString Indent = QStringLiteral("      ");  // six blanks
constexpr int PrintPixels = 11;    // 8.25 points at 96 dots per inch
constexpr int ButtonPixels = 16;   // 12 points
}  // namespace

QString Form2::credit()
{
    return QStringLiteral("Encodage libre, fait main");
}

Form2 *Form2::current()
{
    return instance_.data();
}

Form2 *Form2::showAbout()
{
    if (!instance_) {
        instance_ = new Form2;
        instance_->centredWithFrame_ = centreOnScreen(*instance_);
    }
    Form2 *about = instance_.data();
    if (about->isMinimized())
        about->showNormal();
    else
        about->show();
    about->raise();
    about->activateWindow();
    return about;
}

Form2::Form2()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      printFont_(serifFace(PrintPixels))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(Caption);
    setWindowIcon(aboutWindowIcon());
    resize(ClientWidth, ClientHeight);

    ok_ = new CommandButton(QStringLiteral("O K"), this);
    ok_->setObjectName(QStringLiteral("Command1"));
    // Read as a word, not letter by letter.
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->setGeometry(32, 80, 97, 33);
    ok_->setFont(serifFace(ButtonPixels));
    ok_->setFocusPolicy(Qt::StrongFocus);
    ok_->setFocus();
    connect(ok_, &QPushButton::clicked, this, &QWidget::close);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Form2::focusWindowChanged);
}

int Form2::lineHeight() const
{
    return QFontMetrics(printFont_).lineSpacing();
}

void Form2::printLine(const QString &line)
{
    lines_.append(line);
    update();
}

void Form2::printCredit()
{
    printLine(QString());
    printLine(QString());
    printLine(Indent + credit());
}

void Form2::focusWindowChanged(QWindow *now)
{
    if (!watch_.focusMovedTo(now, windowHandle()))
        return;
    if (!activatedBefore_) {
        activatedBefore_ = true;
        // Some window systems tell the frame's size only once the window is
        // up; centre again on what they said.
        if (frameGeometry().size() != centredWithFrame_)
            centredWithFrame_ = centreOnScreen(*this);
    }
    printCredit();
}

void Form2::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(printFont_);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(printFont_);
    const int step = metrics.lineSpacing();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const int top = static_cast<int>(i) * step;
        if (top >= height())
            break;
        if (!lines_.at(i).isEmpty())
            painter.drawText(0, top + metrics.ascent(), lines_.at(i));
    }
}

void Form2::closeEvent(QCloseEvent *event)
{
    // From here on "A Propos" makes a new window, even before this one is gone.
    if (instance_ == this)
        instance_ = nullptr;
    event->accept();
}
