// The encoder's priority levels and the words that name them on its
// command line ("-prio=lower").
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace contract {

enum class Priority { Highest, Higher, Normal, Lower, Lowest, Idle };

// Every level, highest first: the order of the window's priority group
// (Option17 .. Option22) and of the words.
inline constexpr std::array<Priority, 6> kPriorities = {Priority::Highest, Priority::Higher, Priority::Normal,
                                                        Priority::Lower,   Priority::Lowest, Priority::Idle};

// "highest", "higher", "normal", "lower", "lowest" or "idle".
const char* priorityWord(Priority level);
std::optional<Priority> priorityFromWord(std::string_view word);

// The words for a message: "highest, higher, normal, lower, lowest ou idle".
std::string priorityWordList();

} // namespace contract
