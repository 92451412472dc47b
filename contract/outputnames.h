// The name of the MP3 an input gives.
#pragma once

#include <string>
#include <string_view>

namespace contract {

// A file name (no folder) with everything from its last "." on replaced by
// ".mp3", or ".mp3" appended when it has none: "chanson.wav" gives
// "chanson.mp3", "a.b.aiff" "a.b.mp3".
std::string mp3NameFor(std::string_view fileName);

// The MP3 of `input` (a path): mp3NameFor its file name, in `outdir`, or
// beside the input when `outdir` is empty. Only the file name is searched
// for a ".", never the folders above it.
std::string outputPathFor(const std::string& input, const std::string& outdir);

} // namespace contract
