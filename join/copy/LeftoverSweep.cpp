#include "join/copy/LeftoverSweep.h"

#include "join/copy/FileCopier.h"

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

// A writer locks its file a moment after making it, so a free lock alone may be a live writer's
// at that moment: the writer named must be gone as well, and its start time keeps a process that
// the system gave the same id from passing for it. Names without a start time are an older
// program's, which took its lock as it made the file: there the lock decides, or else the id.
bool LeftoverSweep::isLeftover(platform::FolderHandle::Writer writer, long pid,
                               std::uint64_t start) {
    using Writer = platform::FolderHandle::Writer;
    if (writer == Writer::AtWork)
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
    std::vector<fs::path> stale;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            long pid = 0;
            std::uint64_t start = 0;
            if (!FileCopier::isTempName(platform::displayText(entry.name), &pid, &start))
                return;
            if (isLeftover(folder.writerOf(entry.name), pid, start))
                stale.push_back(entry.name);
        },
        ec);
    for (const fs::path& name : stale) {
        // Only a regular file of that exact name, never what a link there leads to.
        std::error_code ignored;
        if (folder.inspect(name, platform::Follow::NoLinks, ignored).kind ==
            platform::ChildInfo::Kind::File)
            folder.removeFile(name, ignored);
    }
}

} // namespace tandrel
