#include "argumentroom.h"

#include "filenames.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

extern char **environ;

namespace {

// The kernel's own bounds: MAX_ARG_STRLEN (32 pages, its NUL included),
// the floor of 32 pages however small the stack, and three quarters of the
// 8 MiB stack the room never exceeds.
constexpr qsizetype kLongestString = 128 * 1024;
constexpr qsizetype kFloor = 128 * 1024;
constexpr qsizetype kCeiling = 6 * 1024 * 1024;
// The progress variable the start adds, the program's name the system
// copies too, and a margin.
constexpr qsizetype kStartsOwn = 8 * 1024;

}  // namespace

namespace ArgumentRoom {

qsizetype costOf(const QString &argument)
{
    return FileNames::encode(argument).size() + 1 + static_cast<qsizetype>(sizeof(char *));
}

qsizetype available()
{
    const long system = ::sysconf(_SC_ARG_MAX);
    qsizetype room = std::clamp<qsizetype>(system > 0 ? system : kFloor, kFloor, kCeiling);
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        room -= static_cast<qsizetype>(std::strlen(*entry) + 1 + sizeof(char *));
    return std::max<qsizetype>(room - kStartsOwn, 0);
}

bool tooLong(const QString &argument)
{
    return FileNames::encode(argument).size() + 1 > kLongestString;
}

bool fits(const QStringList &arguments)
{
    qsizetype total = 0;
    for (const QString &argument : arguments) {
        if (tooLong(argument))
            return false;
        total += costOf(argument);
    }
    return total <= available();
}

}  // namespace ArgumentRoom
