// The output folders of a run, held open: the temporary files in them are
// made, renamed, removed and flushed through their descriptors, so that they
// follow a folder wherever it is moved or renamed while the run goes on.
#pragma once

#include "folderhandle.h"

#include <memory>
#include <string>

namespace enc {

// The folder holding `filePath` ("dir/name.mp3", "name.mp3" for the current
// folder): the one already held for that folder, as spelled, when there is
// one, so that every file of a run meant for one folder goes to the same
// folder whatever happens to its name; otherwise the folder opened now, held
// as long as someone keeps it. Not open (error() telling why) when it cannot
// be opened.
std::shared_ptr<const FolderHandle> heldFolderOf(const std::string& filePath);

// The last part of `filePath`: its name in its folder.
std::string nameInFolder(const std::string& filePath);

} // namespace enc
