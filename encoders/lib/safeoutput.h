// Output files that appear complete or not at all.
//
// An MP3 is written to a hidden temporary file in its target folder and renamed
// over the final name only once every byte is written and flushed to disk. The
// temporary files in use are also known to a SIGINT/SIGTERM/SIGHUP handler,
// which removes them before the program dies.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace enc {

// Installs the signal handlers that remove temporary files and records the
// process umask. Call once from main, before any thread starts.
void installCleanupHandlers();

class SafeOutput {
public:
    // Creates the temporary file beside `finalPath`. On failure returns null
    // and sets `error` (French, without the file name).
    static std::unique_ptr<SafeOutput> create(const std::string& finalPath, std::string& error);

    ~SafeOutput(); // removes the temporary file unless commit() succeeded

    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    bool append(const unsigned char* data, std::size_t size, std::string& error);
    bool overwriteAt(off_t offset, const unsigned char* data, std::size_t size, std::string& error);
    // Flushes to disk, then renames the temporary file over the final name.
    bool commit(std::string& error);

private:
    SafeOutput(int fd, std::string tempPath, std::string finalPath, int slot);
    void discard();

    int fd_;
    std::string tempPath_;
    std::string finalPath_;
    int slot_;
    bool committed_ = false;
};

} // namespace enc
