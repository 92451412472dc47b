#pragma once

#include "sounddialog.h"

#include <QString>

class QFileDialog;
class QWidget;

// The file-open dialog of "Ouvrir" over Qt's own (non-native) file dialog,
// so it reads in French wherever Qt's French translations are loaded. It
// opens in the user's home folder the first time and in the folder of the
// last chosen file afterwards. Files are listed whatever the case of their
// extension ("CHANSON.WAV" shows under "*.wav").
class FileSoundDialog : public SoundDialog {
public:
    explicit FileSoundDialog(QWidget *parent = nullptr);

    QString chooseFile(const QString &filter) override;

    // The folder the next dialog opens in.
    QString startFolder() const;

    // Sets up a dialog as chooseFile shows it.
    static void configure(QFileDialog &dialog, const QString &filter, const QString &folder);

private:
    QWidget *parent_;
    QString lastFolder_;
};
