// Test stand-in for a document viewer: writes its working folder and its
// arguments, one a line, to the file named by RECORD_TO, then ends, with
// the status in RECORDER_EXIT (0 by default): a desktop opener that found
// no program for the file ends with an error. When RECORDER_WAIT_FOR names
// a file, it ends only once that file exists (a viewer that takes its time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *target = std::getenv("RECORD_TO");
    if (target == nullptr)
        return 2;
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr)
        return 3;
    // Written aside and renamed, so a reader never sees half a record.
    const std::string partial = std::string(target) + ".part";
    std::FILE *out = std::fopen(partial.c_str(), "w");
    if (out == nullptr)
        return 4;
    std::fprintf(out, "%s\n", folder);
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    if (std::rename(partial.c_str(), target) != 0)
        return 5;
    if (const char *go = std::getenv("RECORDER_WAIT_FOR")) {
        while (access(go, F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const char *status = std::getenv("RECORDER_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
