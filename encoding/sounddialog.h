#pragma once

#include <QString>

// The file-open dialog of "Ouvrir", behind an interface so tests can answer it.
class SoundDialog {
public:
    virtual ~SoundDialog() = default;
    // Shows the dialog with one filter (Qt's form: "Description (*.a *.b)")
    // and returns the chosen file's full path, or an empty string on cancel.
    virtual QString chooseFile(const QString &filter) = 0;
};
