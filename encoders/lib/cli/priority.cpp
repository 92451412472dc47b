/*
 * Looks up the nice value of a priority level and asks the system to apply it to the running
 * program. A refusal is printed on stderr and goes no further: nothing is returned, so the caller
 * carries on at the priority it had.
 */
#include "priority.h"

#include "oserror.h"
#include "progress/console.h"

#include <sys/resource.h>

#include <cerrno>
#include <utility>

namespace enc {
namespace {

struct Level {
    Priority level;
    int nice;
};
// Nice values run the other way from priorities: the lower the number, the more processor time. 19
// is the highest Linux accepts. A level without a row here would be ignored without a message.
constexpr Level kLevels[] = {
    {Priority::Highest, -10}, {Priority::Higher, -5}, {Priority::Normal, 0},
    {Priority::Lower, 5},     {Priority::Lowest, 10}, {Priority::Idle, 19},
};

} // namespace

void applyPriority(Priority level, const std::string& program)
{
    for (const auto& l : kLevels) {
        if (l.level != level)
            continue;
        // The 0 stands for the caller itself. The value is absolute, not a step: Normal asks for
        // 0, which is a raise, and may be refused, when the program was started at nice 10.
        if (setpriority(PRIO_PROCESS, 0, l.nice) != 0) {
            // Saved at once, since building the strings below may change errno.
            const int err = errno;
            // Raising a priority is for the administrator alone.
            const std::string why = err == EACCES || err == EPERM
                                        ? "seul l'administrateur peut monter la priorité d'un programme"
                                        : describeError(err);
            printLine(stderr, program + " : priorité « " + contract::priorityWord(level) + " » refusée par le système (" +
                                  why + ") ; l'encodage continue à la priorité actuelle.");
        }
        return;
    }
}

} // namespace enc
