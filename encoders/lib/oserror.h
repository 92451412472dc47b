// System error numbers as short French texts.
#pragma once

#include <string>

namespace enc {

// "disque plein", "fichier trop grand…", … for the errors a user can act
// on; the system's own text for the others.
std::string describeError(int err);

// "<what> : <description of err>".
std::string systemError(const std::string& what, int err);

} // namespace enc
