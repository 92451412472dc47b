#pragma once

#include <QString>
#include <QStringList>

// How many arguments a program started now can be given. The system takes
// a start's arguments and environment on the new program's stack, up to a
// quarter of the stack's limit (sysconf(_SC_ARG_MAX), at most 6 MiB, at
// least 128 KiB), every string with its NUL and its pointer; a start past
// it fails with E2BIG, and so does one argument of 128 KiB or more.
namespace ArgumentRoom {

// What one argument takes: its bytes (FileNames), its NUL and its pointer.
qsizetype costOf(const QString &argument);

// What the arguments of an encoder started now may take in all: the
// system's room less this program's environment and what the start adds to
// it (the progress variable, the program's name).
qsizetype available();

// Whether `arguments` (program first) can be handed to one start: no
// argument too long, and all of them within `available()`.
bool fits(const QStringList &arguments);

// Whether one argument is too long for any start.
bool tooLong(const QString &argument);

}  // namespace ArgumentRoom
