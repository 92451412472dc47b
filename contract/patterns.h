// Names and patterns on an encoder's command line, as the encoders expand
// them, and the two patterns that the window's "Tous les fichiers" sends.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace contract {

// What "Tous les fichiers" hands the encoder: each its own argument, for the
// encoder to expand in its current folder.
inline constexpr std::array<const char*, 2> kAllFilesPatterns = {"*.wav", "*.aif"};

// True when the name holds "*", "?" or "[".
bool isPattern(const std::string& name);

// Whether a pattern takes a file name (no folder): whatever the case, a
// pattern ending in ".aif" taking ".aiff" too, and a hidden name only when
// the pattern itself starts with ".".
bool patternTakes(const std::string& pattern, const std::string& fileName);

// Whether one of kAllFilesPatterns takes the file name.
bool allFilesPatternsTake(const std::string& fileName);

// The files a name on the command line stands for. A name that names an
// existing file (of any kind) is that file, and so is every name when
// `literal`; only a pattern that names no file is expanded. `unmatched` is
// set when the name is a pattern that matched nothing.
std::vector<std::string> filesForName(const std::string& name, bool literal, bool& unmatched);

// The regular files (through links) that `pattern` takes, sorted by name:
// its last component matched by patternTakes in the folder that precedes
// it, or in the current folder when there is none.
std::vector<std::string> expandPattern(const std::string& pattern);

} // namespace contract
