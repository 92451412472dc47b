/*
 * Converts between priority levels and their command-line words, both ways through one table.
 */
#include "priorities.h"

namespace contract {
namespace {

// The words must follow the order of Priority, whose values index this table; the assertion checks
// only their number.
constexpr const char* kWords[] = {"highest", "higher", "normal", "lower", "lowest", "idle"};
static_assert(std::size(kWords) == kPriorities.size());

} // namespace

const char* priorityWord(Priority level)
{
    return kWords[static_cast<int>(level)];
}

std::optional<Priority> priorityFromWord(std::string_view word)
{
    for (Priority level : kPriorities) {
        if (word == priorityWord(level))
            return level;
    }
    return std::nullopt;
}

std::string priorityWordList()
{
    std::string list;
    for (Priority level : kPriorities) {
        // The last level is preceded by " ou ", the middle ones by a comma.
        if (!list.empty())
            list += level == kPriorities.back() ? " ou " : ", ";
        list += priorityWord(level);
    }
    return list;
}

} // namespace contract
