#pragma once

#include "activationwatch.h"
#include "printedlines.h"

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QWindow;

// The about window " A propos". Each time one of the program's own windows
// hands it the activation it prints two empty lines and the indented credit
// below what it printed before. What it printed is kept and repainted, so
// it survives being covered, until the window closes; a screen reader reads
// it as a label. "O K" or Escape closes the window.
class Form2 : public QWidget {
    Q_OBJECT

public:
    // Creates the one about window (centred) or brings the open one to the
    // front, shows it without blocking anything and activates it.
    static Form2 *showAbout();
    // The open about window, or null.
    static Form2 *current();

    // The credit text, printed after six blanks.
    static QString credit();
    static constexpr int ClientWidth = 159;
    static constexpr int ClientHeight = 127;

    QStringList printedLines() const { return printed_->lines(); }
    QFont printFont() const { return printFont_; }
    // The printed lines stand this many pixels apart, from the client's top.
    int lineHeight() const { return printed_->lineHeight(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Form2();
    void printCredit();
    void focusWindowChanged(QWindow *now);

    QPushButton *ok_ = nullptr;
    QFont printFont_;
    PrintedLines *printed_ = nullptr;
    ActivationWatch watch_;
    QSize centredWithFrame_;  // the outer size the last centring went by
    bool activatedBefore_ = false;

    static QPointer<Form2> instance_;
};
