// A stand-in encoder for the job's tests. It appends its arguments and its
// current folder to $STUB_LOG, works out the output file the way the real
// encoders do (expanding patterns in its current folder), writes $STUB_BYTES bytes there (default 100), optionally
// sleeps $STUB_SLEEP_MS first, and exits with $STUB_EXIT (default 0), or
// kills itself with signal $STUB_SIGNAL after writing.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glob.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long envNumber(const char *name, long fallback)
{
    const char *value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : fallback;
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string toMp3(const std::string &name)
{
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".mp3";
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void expand(const std::string &pattern, std::vector<std::string> &into)
{
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            into.emplace_back(found.gl_pathv[i]);
    }
    globfree(&found);
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);

    if (const char *log = std::getenv("STUB_LOG")) {
        // One record per run: the arguments and the current folder, each
        // ended by a NUL byte, the record ended by an extra NUL.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        for (const auto &a : args)
            out << a << '\0';
        char cwd[4096] = {};
        out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\0';
        char in[4096] = {};
        const ssize_t n = readlink("/proc/self/fd/0", in, sizeof in - 1);
        out << "stdin=" << (n > 0 ? in : "?") << '\0' << '\0';
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(envNumber("STUB_SLEEP_MS", 0)));

    std::vector<std::string> outputs;
    bool l3enc = false;
    for (const auto &a : args)
        l3enc = l3enc || a == "-br";
    if (endsWith(args[0], "Plugger")) {
        outputs.push_back(args.back());
    } else if (l3enc) {
        outputs.push_back(args.at(2));
    } else {
        std::string outdir;
        std::vector<std::string> inputs;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i].rfind("-outdir=", 0) == 0)
                outdir = args[i].substr(8);
            else if (args[i].find_first_of("*?") != std::string::npos)
                expand(args[i], inputs);
            else if (args[i][0] != '-')
                inputs.push_back(args[i]);
        }
        for (const auto &input : inputs)
            outputs.push_back(outdir + "/" + toMp3(baseName(input)));
    }

    const long bytes = envNumber("STUB_BYTES", 100);
    for (const auto &path : outputs) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<size_t>(bytes), 'x');
    }
    if (const long signal = envNumber("STUB_SIGNAL", 0))
        raise(static_cast<int>(signal));
    return static_cast<int>(envNumber("STUB_EXIT", 0));
}
