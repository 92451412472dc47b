#pragma once

#include <QDialog>
#include <QString>

class EncodingSession;
class QPushButton;
class QTableView;
class SessionModel;

// The list of the session's files, a window of its own beside the main
// window (whose layout stays as it is): each file with its state and its
// result, updated as the session goes, and the last session's files until
// the next begins. "Écouter" plays the MP3 of the row chosen; "Ouvrir le
// dossier" shows the folder of its MP3, or for a file not encoded, the
// file's own folder; both are also in the rows' context menu, and a double
// click or Enter on an encoded row plays it. "Fermer" or Escape closes the
// window; it never blocks the main window.
class SessionList : public QDialog {
    Q_OBJECT
public:
    explicit SessionList(const EncodingSession &session, QWidget *parent = nullptr);

    QTableView *table() const { return table_; }
    SessionModel *model() const { return model_; }
    QPushButton *listenButton() const { return listen_; }
    QPushButton *folderButton() const { return folder_; }

    static QString caption();
    // The captions of the two commands a row offers.
    static QString listenCaption();
    static QString folderCaption();

signals:
    // Play this MP3.
    void listenTo(const QString &mp3);
    // Show this folder.
    void showFolder(const QString &folder);

private:
    // The commands of the current row: what they would open, empty when
    // there is nothing.
    QString mp3OfCurrent() const;
    QString folderOfCurrent() const;
    void listenToCurrent();
    void showFolderOfCurrent();
    void updateCommands();
    void showRowMenu(const QPoint &position);
    // The first row is the current one whenever there is none.
    void keepACurrentRow();

    SessionModel *model_;
    QTableView *table_;
    QPushButton *listen_;
    QPushButton *folder_;
    QPushButton *close_;
};
