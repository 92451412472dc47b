/*
 * Keeps the lines in a list and draws them again from it at each paint, so print() only appends
 * and asks for a repaint.
 */
#include "printedlines.h"

#include <QFontMetrics>
#include <QPainter>

PrintedLines::PrintedLines(const QFont &face, QWidget *parent) : QWidget(parent), face_(face)
{
    setFocusPolicy(Qt::NoFocus);
}

void PrintedLines::print(const QString &line)
{
    lines_.append(line);
    update();
}

int PrintedLines::lineHeight() const
{
    return QFontMetrics(face_).lineSpacing();
}

void PrintedLines::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(face_);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(face_);
    const int step = metrics.lineSpacing();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const int top = static_cast<int>(i) * step;
        // A line cut by the bottom edge is still drawn; the first one starting below it ends the
        // loop.
        if (top >= height())
            break;
        // An empty line draws nothing but keeps its place. drawText() takes the baseline, hence
        // the ascent added to the top.
        if (!lines_.at(i).isEmpty())
            painter.drawText(0, top + metrics.ascent(), lines_.at(i));
    }
}
