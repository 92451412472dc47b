/*
 * Shares one open descriptor among the files bound for the same folder: holding() looks the folder
 * up in a table and opens it only when no live handle is found.
 */
#include "folderhandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace enc {
namespace {

// The handles held, by the folder's name as spelled.
std::mutex heldMutex;
// Weak pointers: the table does not keep a folder open, and the descriptor closes with its last
// user.
std::map<std::string, std::weak_ptr<FolderHandle>> held;

} // namespace

std::shared_ptr<FolderHandle> FolderHandle::holding(const std::string& filePath, int& err)
{
    const auto slash = filePath.rfind('/');
    // The slash is kept, so "/a.mp3" gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : filePath.substr(0, slash + 1);

    // Held across the open, so that two threads cannot open the same folder twice.
    std::lock_guard lock(heldMutex);
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    if (const auto it = held.find(folder); it != held.end()) {
        if (std::shared_ptr<FolderHandle> handle = it->second.lock())
            return handle;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    std::shared_ptr<FolderHandle> handle(new FolderHandle(fd, folder));
    held[folder] = handle;
    return handle;
}

std::string FolderHandle::nameOf(const std::string& filePath)
{
    const auto slash = filePath.rfind('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

FolderHandle::~FolderHandle()
{
    ::close(fd_);
}

} // namespace enc
