#pragma once

// Helpers shared by the main window tests.

#include "soundcheck.h"
#include "sounddialog.h"
#include "soundfixture.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <string>

// Answers "Ouvrir" from a script: each call returns the next answer (an
// empty string is a cancel) and records the filter selected at the start.
class ScriptedDialog : public SoundDialog {
public:
    explicit ScriptedDialog(QStringList answers = {}) : answers(std::move(answers)) {}

    QString chooseFile(const QStringList &shown) override
    {
        filters << shown.value(0);
        if (beforeReturning)
            beforeReturning();
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QStringList answers;
    QStringList filters;
    std::function<void()> beforeReturning;
};

// Writes a 16-bit stereo PCM WAV file of a 440 Hz tone on both channels.
inline bool writeWav(const QString &path, double seconds, int rate = 44100)
{
    soundfixture::Sound tone;
    tone.rate = rate;
    tone.seconds = seconds;
    tone.pitch = 440;
    tone.amplitude = 0.25;
    try {
        soundfixture::writeSound(QFile::encodeName(path).toStdString(), tone);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// What is wrong with the MP3 `mp3` made from `wav`, a file of writeWav(),
// one finding a line (soundcheck.h); empty when it sounds like it.
inline std::string unlikeTheWav(const QString &mp3, const QString &wav)
{
    return soundcheck::compareWithSource(QFile::encodeName(mp3).toStdString(), QFile::encodeName(wav).toStdString(),
                                         soundcheck::sameChannels({440, 440}));
}
