#pragma once
// Folders of the run's own inside a target folder on a share, where its copies are written under
// temporary names before each moves to its name in the target. The system takes the name
// changes of one folder one at a time, and on a share each waits for the server: copies made in
// several folders are made side by side, and only their moves queue for the target.
//
// A stage is named as the run's temporary files are (FileCopier::stageName()), so a sweep by a
// later run removes one that a killed run left behind.

#include "join/copy/CopyJob.h"
#include "join/copy/FolderIdSet.h"
#include "join/copy/TreeRemoval.h"

#include <vector>

namespace tandrel {

class StagingFolders {
public:
    // Makes up to count stages in target; fewer, or none, when they cannot be made (copies go
    // straight into target then).
    StagingFolders(CopyJob::Handle target, size_t count);
    // Removes the stages, and whatever temporary files a copy cut short left in them.
    ~StagingFolders();
    StagingFolders(const StagingFolders&) = delete;
    StagingFolders& operator=(const StagingFolders&) = delete;

    // The stage for the copy at order in the run; none when there are no stages.
    CopyJob::Handle pick(std::uint64_t order) const;
    size_t size() const { return folders_.size(); }

    // Empties the stage name of target of the temporary files in it and removes it. Something
    // else in it stays, and so does the stage; a temporary file of another owner than the
    // stage's stops it, and is said.
    static TreeRemoval remove(const platform::FolderHandle& target, const fs::path& name);

private:
    CopyJob::Handle target_;
    std::vector<CopyJob::Handle> folders_;
    std::vector<fs::path> names_;
};

} // namespace tandrel
