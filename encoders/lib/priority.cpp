/*
 * Maps priority words to nice values through one table: parsePriority() finds the level for a
 * word, then applyPriority() finds that level's nice value and asks the system for it, a refusal
 * ending in a message and not in a failure.
 */
#include "priority.h"

#include "console.h"
#include "oserror.h"

#include <sys/resource.h>

#include <cerrno>
#include <utility>

namespace enc {
namespace {

struct Level {
    const char* word;
    Priority level;
    int nice;
};
constexpr Level kLevels[] = {
    {"highest", Priority::Highest, -10}, {"higher", Priority::Higher, -5}, {"normal", Priority::Normal, 0},
    {"lower", Priority::Lower, 5},       {"lowest", Priority::Lowest, 10}, {"idle", Priority::Idle, 19},
};

} // namespace

std::optional<Priority> parsePriority(const std::string& word)
{
    for (const auto& l : kLevels) {
        if (word == l.word)
            return l.level;
    }
    return std::nullopt;
}

void applyPriority(Priority level, const std::string& program)
{
    for (const auto& l : kLevels) {
        if (l.level != level)
            continue;
        // The value is absolute, not added to the current one: in a program started at nice 10,
        // "normal" asks for 0, which counts as raising.
        if (setpriority(PRIO_PROCESS, 0, l.nice) != 0) {
            // Saved first, as building the message may change errno.
            const int err = errno;
            // Raising a priority is for the administrator alone.
            const std::string why = err == EACCES || err == EPERM
                                        ? "seul l'administrateur peut monter la priorité d'un programme"
                                        : describeError(err);
            printLine(stderr, program + " : priorité « " + l.word + " » refusée par le système (" + why +
                                  ") ; l'encodage continue à la priorité actuelle.");
        }
        return;
    }
}

} // namespace enc
