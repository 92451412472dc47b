#pragma once

// Sound files for the main window's tests: a WAV writer and a first look
// at an MP3.

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cmath>

// Writes a 16-bit stereo PCM WAV file of a 440 Hz tone.
inline bool writeWav(const QString &path, double seconds, int rate = 44100)
{
    const int channels = 2;
    const qint32 frames = static_cast<qint32>(seconds * rate);
    const qint32 dataBytes = frames * channels * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << qint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << qint32(16) << qint16(1) << qint16(channels) << qint32(rate) << qint32(rate * channels * 2)
        << qint16(channels * 2) << qint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (qint32 i = 0; i < frames; ++i) {
        const auto sample = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            out << sample;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True when the file begins like an MP3 stream: an ID3 tag or a frame sync.
inline bool looksLikeMp3(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    if (head.size() < 4)
        return false;
    if (head.startsWith("ID3"))
        return true;
    return static_cast<unsigned char>(head[0]) == 0xFF && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
}
