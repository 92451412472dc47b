// The command lines of the two programs: from the arguments to what they
// ask for, or to a usage error; and the run that follows.
#pragma once

#include "batch.h"
#include "priority.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace enc {

// What a command line asks for.
struct Request {
    // The BladeEnc form: names (files, or patterns to expand) and the folder
    // of the MP3 files; names from `firstLiteral` on came after "--".
    std::vector<std::string> names;
    std::size_t firstLiteral = static_cast<std::size_t>(-1);
    std::string outdir;
    // The forms with an input and an output: that one task.
    std::optional<Task> pair;

    EncodeSettings settings;
    bool deleteSources = false;
    std::optional<Priority> priority;
};

struct UsageError {
    std::string message; // French
};

using Parsed = std::variant<Request, UsageError>;

// BladeEnc: its own form, or the L3Enc-style form (recognised by "-br").
Parsed parseBladeEnc(const std::vector<std::string>& args);
// Plugger: -b KBPS | -V N [-dm] [-z] [-c] INPUT OUTPUT.
Parsed parsePlugger(const std::vector<std::string>& args);

// The tasks a request stands for: its pair, or for each name its files
// (patterns expanded in the current folder), each with its MP3 in `outdir`
// or beside it. The patterns that matched nothing go to `unmatched`.
std::vector<Task> tasksFor(const Request& request, std::vector<std::string>& unmatched);

// What tells one program from the other in its texts.
struct Program {
    std::string name;     // in messages
    const char* help;     // "--help" up to the manual page's name
    const char* examples; // the two examples that end "--help"
};

// The whole program: "--help" (or "-h"), "--version", the command line, the
// priority, the clean-up of temporary files, the output folder (made when
// missing), the names, the encoding. Returns the exit status: 0 when every
// input was encoded, 2 for a bad command line (nothing written), 1
// otherwise.
int runProgram(int argc, char** argv, const Program& program, Parsed (*parse)(const std::vector<std::string>&));

} // namespace enc
