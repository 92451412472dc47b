// The output folder, made when it is missing, as "mkdir -p" would.
#pragma once

#include <string>

namespace enc {

// Makes the folder `path` and every missing folder above it (with the
// permissions the umask leaves). Returns why it cannot be had (French,
// naming the part of the path at fault), or an empty string when it is a
// folder now.
std::string makeFolder(const std::string& path);

} // namespace enc
