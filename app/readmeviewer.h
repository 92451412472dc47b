#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The program's own read-only window for the read-me, shown when the
// desktop cannot show it: the text in a fixed-width face, scrollable, and
// "Fermer" (or Escape) to close it. It never blocks the main window.
class ReadmeViewer : public QDialog {
    Q_OBJECT
public:
    explicit ReadmeViewer(QWidget *parent = nullptr);

    // Reads `path` as UTF-8 text: a regular file only (a pipe or a device
    // is refused without waiting, EINVAL), and of a long one its first
    // MaxBytes at most, cut at a line's end, with a French note of what was
    // left out. Returns 0, or the system's error number when it cannot be
    // read (the window then keeps its earlier text).
    int load(const QString &path);

    // The most the window reads of a file: a read-me is some twenty
    // kilobytes.
    static constexpr qint64 MaxBytes = 1 << 20;
    // The note after a text cut short, for `left` bytes not shown.
    static QString leftOutNote(qint64 left);

    QPlainTextEdit *text() const { return text_; }
    QPushButton *closeButton() const { return close_; }

    static QString caption();

private:
    QPlainTextEdit *text_;
    QPushButton *close_;
};
