#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

// The surface the about window prints on: its lines, from the top, in one
// face and the window's text colour, kept and repainted until the window
// closes. A screen reader reads it as a label (its accessible name).
class PrintedLines : public QWidget {
    Q_OBJECT
public:
    PrintedLines(const QFont &face, QWidget *parent);

    void print(const QString &line);
    QStringList lines() const { return lines_; }
    // The lines stand this many pixels apart, from the top.
    int lineHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont face_;
    QStringList lines_;
};
