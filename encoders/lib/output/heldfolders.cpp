/*
 * Shares open folder handles between the files of a folder through a mutex-guarded table of weak
 * pointers, so the table alone never keeps a folder open.
 */
#include "heldfolders.h"

#include <map>
#include <mutex>

namespace enc {
namespace {

// The folders held, by their names as spelled.
std::mutex heldMutex;
std::map<std::string, std::weak_ptr<const FolderHandle>> held;

} // namespace

std::shared_ptr<const FolderHandle> heldFolderOf(const std::string& filePath)
{
    const auto slash = filePath.rfind('/');
    // The slash stays, so "/a.mp3" gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : filePath.substr(0, slash + 1);

    std::lock_guard lock(heldMutex);
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    if (const auto it = held.find(folder); it != held.end()) {
        if (std::shared_ptr<const FolderHandle> handle = it->second.lock())
            return handle;
    }
    auto handle = std::make_shared<const FolderHandle>(folder);
    // A failed opening is not stored, so the next call tries again.
    if (handle->isOpen())
        held[folder] = handle;
    return handle;
}

std::string nameInFolder(const std::string& filePath)
{
    const auto slash = filePath.rfind('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

} // namespace enc
