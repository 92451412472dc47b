#pragma once

#include <QString>
#include <QStringList>

// The file-open dialog of "Ouvrir", behind an interface so tests can answer it.
class SoundDialog {
public:
    virtual ~SoundDialog() = default;
    // Shows the dialog with its filters (Qt's form: "Description (*.a *.b)"),
    // the first one selected, and returns the chosen files' full paths: one,
    // or several when `several` lets the user pick more than one; none on
    // cancel.
    virtual QStringList chooseFiles(const QStringList &filters, bool several) = 0;
};
