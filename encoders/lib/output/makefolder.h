// The output folder, made when it is missing, as "mkdir -p" would.
#pragma once

#include "cli/error.h"

#include <string>

namespace enc {

// Makes the folder `path` and every missing folder above it (with the
// permissions the umask leaves). Fails, naming the part of the path at
// fault, when it cannot be had.
Status makeFolder(const std::string& path);

} // namespace enc
