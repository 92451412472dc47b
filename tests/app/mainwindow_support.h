#pragma once

// Sound files for the main window's tests: a WAV writer and the sound
// of an MP3 compared with it.

#include "soundcheck.h"
#include "soundfixture.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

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
