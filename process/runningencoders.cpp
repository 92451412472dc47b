/*
 * Scans /proc afresh on each call and compares process names with a fixed pair, stopping at the
 * first match.
 */
#include "runningencoders.h"

#include <QDir>
#include <QFile>

namespace RunningEncoders {

const QStringList &names()
{
    static const QStringList programs = {QStringLiteral("BladeEnc"), QStringLiteral("Plugger")};
    return programs;
}

bool any()
{
    // Every process's name is readable by every user in /proc/PID/comm.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        // A process may end between the listing and this open; it is then skipped.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends the name with a newline, hence trimmed().
        if (names().contains(QString::fromUtf8(comm.readAll()).trimmed()))
            return true;
    }
    return false;
}

}  // namespace RunningEncoders
