#pragma once

#include <QScrollArea>
#include <QSize>

// A window's client area as a page of the layout's fixed size, where the
// controls sit, in a frameless scroll area that fills the window. A window
// as large as the page shows it as it is, at the top left, without scroll
// bars, and a larger one only more of the window's background. A smaller
// one (a screen too small for the layout, a large scale factor) scrolls,
// and whatever takes the focus, by Tab or otherwise, is scrolled into view.
class ClientArea : public QScrollArea {
    Q_OBJECT
public:
    ClientArea(QWidget &window, QSize pageSize);

    // Where the controls placed on the window go.
    QWidget *page() const { return widget(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Scrolls the control, a widget of the page, into full view.
    void bringIntoView(const QWidget &control);
};
