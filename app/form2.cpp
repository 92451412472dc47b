#include "form2.h"

#include "accessibility.h"
#include "appicons.h"
#include "commandbutton.h"
#include "screencentre.h"
#include "serifface.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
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
    Accessibility::install();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(Caption);
    setWindowIcon(aboutWindowIcon());
    resize(ClientWidth, ClientHeight);

    // Under the button, the whole client area.
    printed_ = new PrintedLines(printFont_, this);
    printed_->resize(size());
    printed_->setAccessibleName(credit());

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

void Form2::printCredit()
{
    printed_->print(QString());
    printed_->print(QString());
    printed_->print(Indent + credit());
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

void Form2::resizeEvent(QResizeEvent *event)
{
    printed_->resize(size());
    QWidget::resizeEvent(event);
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window as "O K" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form2::closeEvent(QCloseEvent *event)
{
    // From here on "A Propos" makes a new window, even before this one is gone.
    if (instance_ == this)
        instance_ = nullptr;
    event->accept();
}
