// The encoder's own scheduling priority.
#pragma once

#include <optional>
#include <string>

namespace enc {

enum class Priority { Highest, Higher, Normal, Lower, Lowest, Idle };

// "highest", "higher", "normal", "lower", "lowest" or "idle".
std::optional<Priority> parsePriority(const std::string& word);

// Sets the process's nice value for the level. Must run before any worker
// thread starts (threads inherit it). When the system refuses (raising the
// priority usually needs privileges), says so on stderr and carries on.
void applyPriority(Priority level, const std::string& program);

} // namespace enc
