// A stand-in encoder for the job's and the window's tests. It appends its
// arguments, its current folder, its standard input and the descriptors it
// inherited to $STUB_LOG, works out the output files the way the real
// encoders do (contract/: names, patterns expanded in its current folder,
// MP3 names), and writes
// $STUB_BYTES bytes to each (default 100), through a temporary file renamed
// into place; with -delete it then deletes the input, as the encoders do
// once its MP3 is in place. When ENCODEUR_PROGRESS_FD names a descriptor it
// writes the progress lines there. Environment:
//   STUB_CHANNEL_FILE  bytes copied to the progress channel first, as they are
//   STUB_EARLY         how many inputs are handled before the sleep (default 0)
//   STUB_PROGRESS      a progress value written just before the sleep
//   STUB_SLEEP_MS      the sleep (default 0)
//   STUB_WAIT_FILE     after the sleep, waits until this file exists
//   STUB_FAIL          names of inputs (file names, "/" between them) that
//                      fail: no output, a "failed" line instead
//   STUB_KEEP          names of inputs whose output is written, and then a
//                      "failed" line, as an encoder that could not delete
//                      the source it was asked to delete (it is kept)
//   STUB_IGNORE_TERM   when set, SIGTERM is ignored
//   STUB_SILENT        when set, nothing is written to the progress channel,
//                      as an encoder that knows no progress channel
//   STUB_EXIT          exit status (default 0)
//   STUB_SIGNAL        a signal the stub sends itself at the end
#include "outputnames.h"
#include "patterns.h"
#include "progressline.h"
#include "switches.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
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

std::string envText(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The descriptors open in this process, as "0,1,2,…".
std::string openDescriptors()
{
    std::string list;
    if (DIR *dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            list += (list.empty() ? "" : ",") + std::string(entry->d_name);
        }
        closedir(dir);
    }
    return list;
}

int channel = -1;

// What the encoders say of a source they encoded but could not delete.
const char *const kKeptReason = "encodé, mais impossible d'effacer le fichier source (Permission non accordée)";

void send(const std::string &bytes)
{
    if (channel >= 0 && write(channel, bytes.data(), bytes.size()) < 0)
        channel = -1;
}

void send(const progressline::Event &event)
{
    send(progressline::format(event));
}

// Whether the variable's list ("a.wav/b.wav") names the input's file name.
bool listed(const char *variable, const std::string &input)
{
    const std::string list = "/" + envText(variable) + "/";
    return list.find("/" + baseName(input) + "/") != std::string::npos;
}

struct Task {
    std::string input, output;
};

bool deleteSources = false;

void handle(const Task &task, long bytes)
{
    send(progressline::start(task.input));
    if (listed("STUB_FAIL", task.input)) {
        send(progressline::failed(task.input, "fichier son illisible"));
        return;
    }
    const std::string temporary = task.output + ".stub-part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<size_t>(bytes), 'x');
    }
    if (std::rename(temporary.c_str(), task.output.c_str()) != 0) {
        std::remove(temporary.c_str());
        send(progressline::failed(task.input, "impossible d'écrire"));
        return;
    }
    if (listed("STUB_KEEP", task.input)) {
        send(progressline::failed(task.input, kKeptReason));
        return;
    }
    if (deleteSources)
        std::remove(task.input.c_str());
    send(progressline::done(task.input, task.output));
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    signal(SIGPIPE, SIG_IGN);
    if (std::getenv("STUB_IGNORE_TERM"))
        signal(SIGTERM, SIG_IGN);
    if (const auto fd = progressline::descriptorFrom(std::getenv(progressline::kDescriptorVariable));
        fd && !std::getenv("STUB_SILENT"))
        channel = *fd;

    if (const char *log = std::getenv("STUB_LOG")) {
        // One record per run: the arguments, the current folder, the
        // standard input, the descriptors and the progress variable, each
        // ended by a NUL byte, the record ended by an extra NUL.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        for (const auto &a : args)
            out << a << '\0';
        char cwd[4096] = {};
        out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\0';
        char in[4096] = {};
        const ssize_t n = readlink("/proc/self/fd/0", in, sizeof in - 1);
        out << "stdin=" << (n > 0 ? in : "?") << '\0';
        out << "fds=" << openDescriptors() << '\0';
        out << "progressfd=" << envText(progressline::kDescriptorVariable) << '\0' << '\0';
    }

    if (const char *path = std::getenv("STUB_CHANNEL_FILE")) {
        std::ifstream in(path, std::ios::binary);
        send(std::string(std::istreambuf_iterator<char>(in), {}));
    }

    std::vector<Task> tasks;
    bool l3enc = false;
    for (const auto &a : args) {
        l3enc = l3enc || a == contract::switches::kL3EncRate;
        deleteSources = deleteSources || a == contract::switches::kDelete;
    }
    if (endsWith(args[0], "Plugger")) {
        tasks.push_back({args.at(args.size() - 2), args.back()});
    } else if (l3enc) {
        tasks.push_back({args.at(1), args.at(2)});
    } else {
        const std::string outdirPrefix = contract::switches::kOutdirPrefix;
        std::string outdir;
        std::vector<std::string> inputs;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i].rfind(outdirPrefix, 0) == 0) {
                outdir = args[i].substr(outdirPrefix.size());
            } else if (args[i][0] != '-') {
                bool unmatched = false;
                for (const std::string &file : contract::filesForName(args[i], false, unmatched))
                    inputs.push_back(file);
            }
        }
        for (const auto &input : inputs)
            tasks.push_back({input, contract::outputPathFor(input, outdir)});
    }

    const long bytes = envNumber("STUB_BYTES", 100);
    const size_t early = static_cast<size_t>(envNumber("STUB_EARLY", 0));
    for (size_t i = 0; i < tasks.size() && i < early; ++i)
        handle(tasks[i], bytes);
    if (std::getenv("STUB_PROGRESS"))
        send(progressline::progress(static_cast<int>(envNumber("STUB_PROGRESS", 0))));
    std::this_thread::sleep_for(std::chrono::milliseconds(envNumber("STUB_SLEEP_MS", 0)));
    if (const char *go = std::getenv("STUB_WAIT_FILE")) {
        while (access(go, F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = early; i < tasks.size(); ++i)
        handle(tasks[i], bytes);
    send(progressline::progress(progressline::kWholeRun));

    if (const long signal = envNumber("STUB_SIGNAL", 0))
        raise(static_cast<int>(signal));
    return static_cast<int>(envNumber("STUB_EXIT", 0));
}
