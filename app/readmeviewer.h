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

    // Reads `path` as UTF-8 text. Returns 0, or the system's error number
    // when it cannot be read (the window then keeps its earlier text).
    int load(const QString &path);

    QPlainTextEdit *text() const { return text_; }
    QPushButton *closeButton() const { return close_; }

    static QString caption();

private:
    QPlainTextEdit *text_;
    QPushButton *close_;
};
