// System error numbers as short French texts.
#pragma once

#include <string>

namespace enc {

// Takes the user's locale for the system's own texts (messages and
// characters only: numbers keep their C form). Call once, at start.
void useUserLocale();

// "disque plein", "trop de liens symboliques…", … for every error a user can
// meet reading, writing, creating folders, linking or changing a priority;
// the system's own text, in the user's language when the system has it, for
// the others.
std::string describeError(int err);

// "<what> : <description of err>".
std::string systemError(const std::string& what, int err);

} // namespace enc
