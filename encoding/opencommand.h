#pragma once

#include <QString>

class EncodingJob;
class JobWindow;
class SoundDialog;

// The "Ouvrir" command: asks for one sound file and encodes it with the
// options as they stand at the click.
class OpenCommand {
public:
    OpenCommand(JobWindow &window, SoundDialog &dialog, EncodingJob &job);

    void run();

    // The dialog's filter for an encoder choice, in Qt's form.
    static QString filterFor(bool plugger);

private:
    JobWindow &window_;
    SoundDialog &dialog_;
    EncodingJob &job_;
};
