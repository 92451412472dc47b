#pragma once

#include "sounddialog.h"

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// The file-open dialog of "Ouvrir" over Qt's own (non-native) file dialog,
// so it reads in French wherever Qt's French translations are loaded. It
// opens in the user's home folder the first time and in the folder of the
// last chosen file afterwards, across restarts: that folder is kept in the
// user's settings (QSettings, ~/.config/encodeur-mp3/encodeur-mp3.conf).
// Files are listed whatever the case of their extension ("CHANSON.WAV"
// shows under "*.wav"). Where several files may be chosen, Ctrl+click and
// Maj+click select them, and names typed in quotes ("a.wav" "b.wav") too.
class FileSoundDialog : public SoundDialog {
public:
    explicit FileSoundDialog(QWidget *parent = nullptr);

    QStringList chooseFiles(const QStringList &filters, bool several) override;

    // The folder the next dialog opens in: the last folder kept, while it
    // exists, else the home folder.
    QString startFolder() const;

    // Sets up a dialog as chooseFiles shows it, the first filter selected.
    static void configure(QFileDialog &dialog, const QStringList &filters, const QString &folder,
                          bool several = false);

private:
    QWidget *parent_;
};
