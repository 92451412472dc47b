/*
 * Recognises temporary files by their name and removes the ones whose lock can be taken. The name
 * filter comes first, so no other file is ever opened or locked here.
 */
#include "temporaryfiles.h"

#include "filelock.h"
#include "folderhandle.h"

namespace {

const std::string kHead = ".encodage-";
const std::string kTail = ".part";

}  // namespace

bool isTemporaryName(const std::string &name)
{
    // Strictly longer, so something must stand between head and tail: ".encodage-.part" (15
    // characters) is refused, ".encodage-a.part" is accepted.
    return name.size() > kHead.size() + kTail.size() && name.starts_with(kHead) && name.ends_with(kTail);
}

int removeUnusedTemporaries(const FolderHandle &folder)
{
    int removed = 0;
    for (const std::string &name : folder.names()) {
        if (!isTemporaryName(name))
            continue;
        // Its maker holds it while it works: a file locked elsewhere stays.
        FileLock temporary = FileLock::tryExclusive(folder.fd(), name, [](const FileIdentity &) { return true; });
        if (temporary.isValid() && temporary.removeName())
            ++removed;
    }
    return removed;
}
