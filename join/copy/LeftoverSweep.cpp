#include "join/copy/LeftoverSweep.h"

#include "join/copy/FileCopier.h"
#include "join/copy/StagingFolders.h"
#include "join/copy/TreeRemoval.h"
#include "join/platform/Platform.h"

#include <vector>

namespace tandrel {

void LeftoverSweep::protectSources(FolderIdSet entries) {
    sources_ = std::move(entries);
    inside_.clear();
}

// Whether folder is an entry's folder or lies below one, physically; each folder on the way up
// is remembered, so a tree costs one look per folder.
bool LeftoverSweep::insideASource(const platform::FolderHandle& folder) {
    std::vector<platform::FileId> chain;
    platform::FolderHandle up;
    const platform::FolderHandle* at = &folder;
    bool inside = false;
    for (;;) {
        const platform::FileId id = at->id();
        if (sources_.count(id)) {
            inside = true;
            break;
        }
        if (const auto known = inside_.find(id); known != inside_.end()) {
            inside = known->second;
            break;
        }
        chain.push_back(id);
        std::error_code ec;
        platform::FolderHandle parent = at->openParent(ec);
        if (ec || parent.id() == id)
            break; // the root: no entry holds the folder
        up = std::move(parent);
        at = &up;
    }
    for (const platform::FileId& id : chain)
        inside_[id] = inside;
    return inside;
}

// The writer named must be gone: its start time keeps a process that the system gave the same id
// from passing for it, and a writer of another process space (another computer writing to the
// same share) is never taken for gone, as nothing here can tell. Older programs locked their
// files, a moment after making them: a held lock keeps a file, and names without a start time,
// from the oldest, are left to the lock, or else to the id.
bool LeftoverSweep::isLeftover(platform::FolderHandle::Writer writer, long pid, std::uint64_t start,
                               std::uint64_t space) {
    using Writer = platform::FolderHandle::Writer;
    if (writer == Writer::AtWork || (space != 0 && space != platform::processSpace()))
        return false;
    if (start == 0 && writer == Writer::Gone)
        return true;
    return !platform::processIsAlive(pid, start);
}

void LeftoverSweep::sweep(const platform::FolderHandle& folder) {
    if (protected_.count(folder.id()) || !swept_.insert(folder.id()).second ||
        insideASource(folder))
        return;
    std::error_code ec;
    std::vector<fs::path> stale, stages, folders;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            long pid = 0;
            std::uint64_t start = 0, space = 0;
            if (FileCopier::isTempName(name, &pid, &start, &space) &&
                isLeftover(folder.writerOf(entry.name), pid, start, space))
                stale.push_back(entry.name);
            else if (FileCopier::isStageName(name, &pid, &start, &space) &&
                     isLeftover(platform::FolderHandle::Writer::Unknown, pid, start, space))
                stages.push_back(entry.name);
            else if (FileCopier::isFolderStageName(name, &pid, &start, &space) &&
                     isLeftover(platform::FolderHandle::Writer::Unknown, pid, start, space))
                folders.push_back(entry.name);
        },
        ec);
    for (const fs::path& name : stages)
        StagingFolders::remove(folder, name); // a killed run's: its temporary files and itself
    for (const fs::path& name : folders)
        removeTree(folder, name); // a new folder a killed run was filling: all of it was its own
    for (const fs::path& name : stale) {
        // Only a regular file of that exact name, never what a link there leads to.
        std::error_code ignored;
        if (folder.inspect(name, platform::Follow::NoLinks, ignored).kind ==
            platform::ChildInfo::Kind::File)
            folder.removeFile(name, ignored);
    }
}

} // namespace tandrel
