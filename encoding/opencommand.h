#pragma once

#include <QString>

class EncodingJob;
class JobWindow;
class SoundDialog;

// The "Ouvrir" command: asks for one sound file and starts encoding it with
// the options as they stand at the click; the job tells its own end.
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
