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

std::string ownerText(std::uint32_t owner) {
    return owner == platform::kUnknownOwner ? std::string("an unknown user")
                                            : "user " + std::to_string(owner);
}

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
    std::string first;
    size_t staying = 0;
    for (const auto& [name, kind] : found) {
        const std::string why =
            closed ? take(folder, name, kind, pathOf)
                   : "left alone: other users may write in the folder that holds it, and could "
                     "have put it there";
        if (!why.empty() && staying++ == 0)
            first = platform::displayText(pathOf(name)) + ": " + why;
    }
    if (staying == 0)
        return;
    if (notes_.size() == kNotesKept)
        return void(++notesLeftOut_);
    if (staying > 1)
        first += " (and " + std::to_string(staying - 1) + " more of the program's names there)";
    notes_.push_back(std::move(first));
}

std::string LeftoverSweep::take(const platform::FolderHandle& folder, const fs::path& name,
                                Found found,
                                const std::function<fs::path(const fs::path&)>& shown) {
    using Kind = platform::ChildInfo::Kind;
    std::error_code ec;
    const platform::ChildInfo info = folder.inspect(name, platform::Follow::NoLinks, ec);
    // Only a regular file or a folder of that exact name, never what a link there leads to.
    if (info.kind != (found == Found::Temporary ? Kind::File : Kind::Folder))
        return {};
    if (!folder.isOwn(info.owner))
        return "left alone: it belongs to " + ownerText(info.owner) + ", not to the running user";
    if (found == Found::Temporary) {
        folder.removeFile(name, ec);
        return {};
    }
    // A killed run's stage (its temporary files and itself), or a new folder it was filling.
    const TreeRemoval removal = found == Found::Stage ? StagingFolders::remove(folder, name)
                                                      : removeTree(folder, name, info.id);
    if (removal.foreign.empty())
        return {};
    return "not removed whole: " + platform::displayText(shown(removal.foreign)) + " belongs to " +
           ownerText(removal.owner) +
           ", not to the running user; it stays, and so does what holds it";
}

std::vector<std::string> LeftoverSweep::takeNotes() {
    std::vector<std::string> notes = std::move(notes_);
    notes_.clear();
    if (notesLeftOut_ > 0)
        notes.push_back("and in " + std::to_string(notesLeftOut_) +
                        " more folders, leftovers of earlier runs were left alone");
    notesLeftOut_ = 0;
    return notes;
}

} // namespace tandrel
