// The encoder's own scheduling priority.
#pragma once

#include "priorities.h"

#include <string>

namespace enc {

// The levels and their words are the window's too.
using contract::Priority;

// Sets the process's nice value for the level. Must run before any worker
// thread starts (threads inherit it). When the system refuses (raising the
// priority usually needs privileges), says so on stderr and carries on.
void applyPriority(Priority level, const std::string& program);

} // namespace enc
