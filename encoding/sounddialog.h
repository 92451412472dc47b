#pragma once

#include <QString>
#include <QStringList>

// The file-open dialog of "Ouvrir", behind an interface so tests can answer it.
class SoundDialog {
public:
    virtual ~SoundDialog() = default;
    // Shows the dialog with its filters (Qt's form: "Description (*.a *.b)"),
    // the first one selected, and returns the chosen file's full path, or an
    // empty string on cancel.
    virtual QString chooseFile(const QStringList &filters) = 0;
};
