#include "join/copy/StagingFolders.h"

#include "join/copy/FileCopier.h"

namespace tandrel {

StagingFolders::StagingFolders(CopyJob::Handle target, size_t count) : target_(std::move(target)) {
    for (size_t i = 0; i < count; ++i) {
        const fs::path name = FileCopier::stageName();
        std::error_code ec, modeEc;
        // Only the run's own user may enter it: what waits there is not yet the user's to share.
        platform::FolderHandle made = target_->makeChild(name, 0700, ec, modeEc);
        if (ec)
            break;
        // Out of Explorer's sight too; a stage left in sight still works.
        made.setSight(platform::FolderHandle::Sight::Hidden);
        folders_.push_back(std::make_shared<const platform::FolderHandle>(std::move(made)));
        names_.push_back(name);
    }
}

StagingFolders::~StagingFolders() {
    folders_.clear(); // closed first: a folder is removed by its name in the target
    for (const fs::path& name : names_)
        remove(*target_, name);
}

CopyJob::Handle StagingFolders::pick(std::uint64_t order) const {
    return folders_.empty() ? nullptr : folders_[order % folders_.size()];
}

TreeRemoval StagingFolders::remove(const platform::FolderHandle& target, const fs::path& name) {
    TreeRemoval result;
    std::error_code ec;
    const platform::FolderHandle stage = target.openChild(name, platform::Follow::NoLinks, ec);
    if (ec)
        return result;
    const std::uint32_t owner = stage.owner();
    std::vector<fs::path> temporary;
    stage.list(
        [&](const platform::FolderEntry& entry) {
            if (FileCopier::isTempName(platform::displayText(entry.name)))
                temporary.push_back(entry.name);
        },
        ec);
    for (const fs::path& file : temporary) {
        std::error_code ignored;
        const platform::ChildInfo info = stage.inspect(file, platform::Follow::NoLinks, ignored);
        if (info.kind != platform::ChildInfo::Kind::File)
            continue;
        if (info.owner != owner) {
            result.foreign = name / file;
            result.owner = info.owner;
            return result;
        }
        stage.removeFile(file, ignored);
    }
    target.removeFolder(name, ec); // refused while anything else is in it
    result.whole = !ec;
    return result;
}

} // namespace tandrel
