#pragma once

#include <QPlainTextEdit>
#include <QString>

class QEvent;

// The main window's message line: one line as long as the message, scrolled
// sideways; read-only, its text selectable and copyable with the mouse and
// the keyboard. A screen reader meets it as a status bar named "Messages"
// whose description is the message (accessibility.h), and is told of a new
// message when worthTelling() says so. Once a session has files, a double
// click, Enter, its context menu ("Liste des fichiers") or a screen
// reader's action on it asks for the list of the session's files.
class MessageLine : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageLine(QWidget *parent = nullptr);

    // Whether a screen reader that was last told `told` is told `text`: a
    // new state always, a new percentage of the same work ("Encodage en
    // cours : 42 %") only 10 points or more away from the one told; the
    // time left, the files waiting and the key that stops the work are
    // no news.
    static bool worthTelling(const QString &told, const QString &text);
    // The last text a screen reader was told.
    const QString &told() const { return told_; }

    // Whether there is a list of files to ask for.
    void setListAvailable(bool available) { listAvailable_ = available; }
    bool listAvailable() const { return listAvailable_; }
    // Asks for the list, when there is one.
    void requestList();

    // Whether `event` sent to `watched` is one of the line's ways to ask
    // for the list (a double click, Enter or the menu key, a context menu).
    bool asksForList(const QObject *watched, const QEvent *event) const;

    // The caption of the context menu's entry.
    static QString listCaption();

signals:
    void listRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void textShown();

    QString told_;
    bool listAvailable_ = false;
};
