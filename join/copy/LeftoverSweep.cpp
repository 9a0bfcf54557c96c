#include "join/copy/LeftoverSweep.h"

#include "join/copy/FileCopier.h"
#include "join/copy/StagingFolders.h"
#include "join/copy/TreeRemoval.h"
#include "join/platform/Platform.h"

#include <utility>
#include <vector>

namespace tandrel {

namespace {

// The folders whose notes are kept: a tree full of them says the rest by their number.
constexpr size_t kNotesKept = 20;

} // namespace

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

void LeftoverSweep::sweep(const platform::FolderHandle& folder,
                          const std::function<fs::path()>& shown) {
    if (protected_.count(folder.id()) || !swept_.insert(folder.id()).second ||
        insideASource(folder))
        return;
    std::error_code ec;
    std::vector<std::pair<fs::path, Found>> found;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            long pid = 0;
            std::uint64_t start = 0, space = 0;
            if (FileCopier::isTempName(name, &pid, &start, &space) &&
                isLeftover(folder.writerOf(entry.name), pid, start, space))
                found.emplace_back(entry.name, Found::Temporary);
            else if (FileCopier::isStageName(name, &pid, &start, &space) &&
                     isLeftover(platform::FolderHandle::Writer::Unknown, pid, start, space))
                found.emplace_back(entry.name, Found::Stage);
            else if (FileCopier::isFolderStageName(name, &pid, &start, &space) &&
                     isLeftover(platform::FolderHandle::Writer::Unknown, pid, start, space))
                found.emplace_back(entry.name, Found::Folder);
        },
        ec);
    if (found.empty())
        return;
    const auto pathOf = [&](const fs::path& name) { return shown ? shown() / name : name; };
    // Where another user may write, any of these may be the user's own files renamed.
    const bool closed = folder.closedToOthers();
    std::optional<LeftoverNote> first;
    size_t staying = 0;
    for (const auto& [name, kind] : found) {
        std::optional<LeftoverNote> kept =
            closed ? take(folder, name, kind, pathOf) : LeftoverNote{};
        if (kept && staying++ == 0) {
            first = std::move(kept);
            first->path = pathOf(name);
        }
    }
    if (staying == 0)
        return;
    if (notes_.size() == kNotesKept)
        return void(++notesLeftOut_);
    first->folder = shown ? shown() : fs::path();
    first->count = staying;
    notes_.push_back(std::move(*first));
}

std::optional<LeftoverNote>
LeftoverSweep::take(const platform::FolderHandle& folder, const fs::path& name, Found found,
                    const std::function<fs::path(const fs::path&)>& shown) {
    using Why = LeftoverNote::Why;
    using Kind = platform::ChildInfo::Kind;
    std::error_code ec;
    const platform::ChildInfo info = folder.inspect(name, platform::Follow::NoLinks, ec);
    // Only a regular file or a folder of that exact name, never what a link there leads to.
    if (info.kind != (found == Found::Temporary ? Kind::File : Kind::Folder))
        return std::nullopt;
    if (!folder.isOwn(info.owner))
        return LeftoverNote{Why::NotOwn, {}, {}, {}, info.owner, 0};
    if (found == Found::Temporary) {
        folder.removeFile(name, ec);
        return std::nullopt;
    }
    // A killed run's stage (its temporary files and itself), or a new folder it was filling.
    const TreeRemoval removal = found == Found::Stage ? StagingFolders::remove(folder, name)
                                                      : removeTree(folder, name, info.id);
    if (removal.foreign.empty())
        return std::nullopt;
    return LeftoverNote{Why::NotRemovedWhole, {}, {}, shown(removal.foreign), removal.owner, 0};
}

std::vector<LeftoverNote> LeftoverSweep::takeNotes() {
    std::vector<LeftoverNote> notes = std::move(notes_);
    notes_.clear();
    if (notesLeftOut_ > 0)
        notes.push_back({LeftoverNote::Why::MoreFolders, {}, {}, {}, 0, notesLeftOut_});
    notesLeftOut_ = 0;
    return notes;
}

} // namespace tandrel
