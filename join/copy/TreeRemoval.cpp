#include "join/copy/TreeRemoval.h"

#include <vector>

namespace tandrel {

namespace {

using platform::FolderHandle;
using platform::Follow;
namespace fs = std::filesystem;

// A folder on the way down: its identity, to know its parent again on the way up, and the
// subfolders of it not yet removed.
struct Level {
    platform::FileId id;
    fs::path name;
    std::vector<fs::path> folders;
};

// Removes the files (and links, and whatever is no folder) in folder and lists its subfolders.
bool emptyOfFiles(const FolderHandle& folder, Level& level) {
    std::error_code ec;
    std::vector<fs::path> others;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            (entry.kind == platform::EntryKind::Folder && !entry.link ? level.folders : others)
                .push_back(entry.name);
        },
        ec);
    bool whole = !ec;
    for (const fs::path& name : others) {
        folder.removeFile(name, ec);
        whole = whole && !ec;
    }
    return whole;
}

} // namespace

bool removeTree(const FolderHandle& parent, const fs::path& name) {
    std::error_code ec;
    FolderHandle at = parent.openChild(name, Follow::NoLinks, ec);
    if (ec)
        return false;
    std::vector<Level> levels{{at.id(), name, {}}};
    bool whole = emptyOfFiles(at, levels.back());
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            const fs::path child = std::move(level.folders.back());
            level.folders.pop_back();
            FolderHandle down = at.openChild(child, Follow::NoLinks, ec);
            if (ec) { // a link swapped in is removed as a link; anything else stays
                at.removeFile(child, ec);
                whole = whole && !ec;
                continue;
            }
            levels.push_back({down.id(), child, {}});
            at = std::move(down);
            whole = emptyOfFiles(at, levels.back()) && whole;
            continue;
        }
        const Level done = std::move(level);
        levels.pop_back();
        if (levels.empty())
            break;
        FolderHandle up = at.openParent(ec);
        if (ec || up.id() != levels.back().id)
            return false; // moved away meanwhile: not followed
        at = std::move(up);
        at.removeFolder(done.name, ec);
        whole = whole && !ec;
    }
    at = FolderHandle(); // closed before its name is removed
    parent.removeFolder(name, ec);
    return whole && !ec;
}

} // namespace tandrel
