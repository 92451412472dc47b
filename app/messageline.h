#pragma once

#include <QPlainTextEdit>
#include <QString>

// The main window's message line: one line as long as the message, scrolled
// sideways; read-only, its text selectable and copyable with the mouse and
// the keyboard. A screen reader meets it as a status bar named "Messages"
// whose description is the message (accessibility.h), and is told of a new
// message when worthTelling() says so.
class MessageLine : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageLine(QWidget *parent = nullptr);

    // Whether a screen reader that was last told `told` is told `text`: a
    // new state always, a new percentage of the same work ("Encodage en
    // cours : 42 %") only 10 points or more away from the one told.
    static bool worthTelling(const QString &told, const QString &text);
    // The last text a screen reader was told.
    const QString &told() const { return told_; }

private:
    void textShown();

    QString told_;
};
