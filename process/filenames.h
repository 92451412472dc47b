#pragma once

#include <QByteArray>
#include <QString>

// File names as the system keeps them (bytes) and as the program handles
// them (QString), without loss. Qt reads names as UTF-8 and turns every
// byte that is not into U+FFFD, so that a name such as "caf\xE9.wav"
// (Latin-1) could never be found again. Here each byte of a name that is
// not part of valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80),
// which decoding valid UTF-8 never gives, and becomes that byte again on the
// way out. A valid name reads exactly as QFile::decodeName reads it.
//
// Every path the program hands the system goes through encode(): Qt's own
// file classes would spell a kept byte as "?".
namespace FileNames {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &name);

// Whether `name` holds a byte that is not UTF-8 (Qt's file classes cannot
// reach such a file).
bool holdsKeptBytes(const QString &name);

// The name for the eye: each kept byte shown as U+FFFD.
QString shown(const QString &name);

// The program's current folder, and changing it, through the bytes.
QString currentFolder();
bool setCurrentFolder(const QString &folder);

// What a path names, following links: nothing, a regular file, a folder or
// something else (a FIFO, a device).
enum class Kind { Missing, Regular, Folder, Other };
Kind kindOf(const QString &path);

}  // namespace FileNames
