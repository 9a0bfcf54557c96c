#pragma once
// A new folder of folders mode on a share, made under a hidden name of the run's own, open to
// nobody else while the copies fill it, and given its name once they have all ended. Its copies
// are made straight under their own names: that saves the share the rename of each copy and the
// look at its target name. A target is still either absent or complete, even after a kill: a
// killed run leaves only the hidden folder, which a later run's sweep removes whole.

#include "join/copy/TreeRemoval.h"
#include "join/platform/FolderHandle.h"

namespace tandrel {

namespace fs = std::filesystem;

class StagedFolder {
public:
    // Makes the hidden folder in parent, for the folder name; made() is false when it cannot be.
    StagedFolder(const platform::FolderHandle& parent, fs::path name);
    // A folder not yet named (a run cut short) is named as it stands, as the copies of an
    // unstaged run stay where they are; if it cannot be, a later run's sweep removes it.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    bool made() const { return id_ != platform::FileId{}; }
    platform::FileId id() const { return id_; }
    // The hidden folder, open, for the walk to fill: once.
    platform::FolderHandle take() { return std::move(folder_); }
    // Once every copy in it has ended: gives the folder the permission bits mode and its name,
    // once. file_exists when something took the name meanwhile: the folder and its copies are
    // removed then (removal() says how far that went). Any other failure leaves the folder
    // under its hidden name. modeEc says why the bits could not be set (the folder is named all
    // the same).
    void publish(unsigned mode, std::error_code& ec, std::error_code& modeEc);
    const TreeRemoval& removal() const { return removal_; }
    const fs::path& hiddenName() const { return hidden_; }

private:
    void name(std::error_code& ec);

    const platform::FolderHandle& parent_;
    fs::path name_;
    fs::path hidden_;
    platform::FolderHandle folder_;
    platform::FileId id_;
    bool settled_ = false; // named, removed, or published in vain
    TreeRemoval removal_;
};

} // namespace tandrel
