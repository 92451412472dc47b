// Input names: literal names, wildcard patterns, and the MP3 name that
// belongs to an input.
#pragma once

#include <string>
#include <vector>

namespace enc {

// True when the name holds "*", "?" or "[".
bool isPattern(const std::string& name);

// The regular files that match `pattern`, sorted by name. The last path
// component is matched case-insensitively in the folder that precedes it (the
// current folder when there is none); a pattern ending in ".aif" also matches
// ".aiff". Hidden files match only a pattern that starts with ".".
std::vector<std::string> expandPattern(const std::string& pattern);

// The files a name on the command line stands for. A name that names an
// existing file (of any kind) is that file, and so is every name when
// `literal`; only a pattern that names no file is expanded. `unmatched` is
// set when the name is a pattern that matched nothing.
std::vector<std::string> filesForName(const std::string& name, bool literal, bool& unmatched);

// The input's file name with everything from its last "." on replaced by
// ".mp3" (or ".mp3" appended when it has none), in `outdir`, or beside the
// input when `outdir` is empty.
std::string outputPathFor(const std::string& input, const std::string& outdir);

} // namespace enc
