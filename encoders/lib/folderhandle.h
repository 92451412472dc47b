// An output folder held open: the temporary files in it are made, renamed,
// removed and flushed through its descriptor, so that they follow the folder
// wherever it is moved or renamed while the run goes on.
#pragma once

#include <memory>
#include <string>

namespace enc {

class FolderHandle {
public:
    // The folder holding `filePath` ("dir/name.mp3", "name.mp3" for the
    // current folder): the handle already held for that folder, as spelled,
    // when there is one, so that every file of a run meant for one folder
    // goes to the same folder whatever happens to its name; otherwise the
    // folder opened now. Null, with `err` set, when it cannot be opened.
    static std::shared_ptr<FolderHandle> holding(const std::string& filePath, int& err);

    // The last part of `filePath`: its name in its folder.
    static std::string nameOf(const std::string& filePath);

    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return fd_; }
    // The folder as it was named ("." for the current folder), for messages.
    const std::string& name() const { return name_; }

private:
    FolderHandle(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    const int fd_;
    const std::string name_;
};

} // namespace enc
