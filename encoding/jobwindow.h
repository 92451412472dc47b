#pragma once

#include "encodersettings.h"
#include "joberror.h"

#include <QString>

// What the encoding job needs of the main window, and all that it needs.
// The real window implements it over its controls; tests use a fake.
class JobWindow {
public:
    virtual ~JobWindow() = default;

    virtual EncoderSettings settings() const = 0;
    // Select "Un seul fichier" (Option23) and deselect "Tous les fichiers".
    virtual void selectOneFile() = 0;
    // Replace the whole text of the status line Text1.
    virtual void setStatus(const QString &text) = 0;
    // Tell in the status line why the job failed (Messages::of).
    virtual void showFailure(const JobError &error) = 0;
    // Enable or disable "Ecouter " (Command3).
    virtual void setListenEnabled(bool enabled) = 0;
    // True from the start of a job to its end: the window keeps painting
    // but takes no input (but the requests to stop), and its option timer
    // stands still.
    virtual void setBusy(bool busy) = 0;
};
