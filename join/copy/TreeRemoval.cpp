#include "join/copy/TreeRemoval.h"

#include <optional>
#include <vector>

namespace tandrel {

namespace {

using platform::ChildInfo;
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

// What belongs to another user than the tree's owner, in the folder at the bottom of the walk.
struct Foreign {
    fs::path name;
    std::uint32_t owner = 0;
};

// Removes name of folder (a file, a link, whatever is no folder) if it is owner's; else says
// whose it is.
std::optional<Foreign> removeOwn(const FolderHandle& folder, const fs::path& name,
                                 std::uint32_t owner, bool& whole) {
    std::error_code ec;
    const ChildInfo info = folder.inspect(name, Follow::NoLinks, ec);
    if (info.kind == ChildInfo::Kind::None) { // gone meanwhile, or not to be looked at
        whole = whole && !ec;
        return std::nullopt;
    }
    if (info.owner != owner)
        return Foreign{name, info.owner};
    folder.removeFile(name, ec);
    whole = whole && !ec;
    return std::nullopt;
}

// Removes the files (and links, and whatever is no folder) in folder and lists its subfolders;
// the first of another owner stops it.
std::optional<Foreign> emptyOfFiles(const FolderHandle& folder, std::uint32_t owner, Level& level,
                                    bool& whole) {
    std::error_code ec;
    std::vector<fs::path> others;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            (entry.kind == platform::EntryKind::Folder && !entry.link ? level.folders : others)
                .push_back(entry.name);
        },
        ec);
    whole = whole && !ec;
    for (const fs::path& name : others)
        if (std::optional<Foreign> foreign = removeOwn(folder, name, owner, whole))
            return foreign;
    return std::nullopt;
}

// The path below the tree's parent of name in the folder at the bottom of levels.
fs::path below(const std::vector<Level>& levels, const fs::path& name) {
    fs::path path;
    for (const Level& level : levels)
        path /= level.name;
    return path / name;
}

} // namespace

TreeRemoval removeTree(const FolderHandle& parent, const fs::path& name,
                       const platform::FileId& expected) {
    TreeRemoval result;
    std::error_code ec;
    FolderHandle at = parent.openChild(name, Follow::NoLinks, ec);
    if (ec || (expected != platform::FileId{} && at.id() != expected))
        return result;
    const std::uint32_t owner = at.owner();
    std::vector<Level> levels{{at.id(), name, {}}};
    bool whole = true;
    std::optional<Foreign> foreign = emptyOfFiles(at, owner, levels.back(), whole);
    while (!foreign && !levels.empty()) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            const fs::path child = std::move(level.folders.back());
            level.folders.pop_back();
            FolderHandle down = at.openChild(child, Follow::NoLinks, ec);
            if (ec) { // a link swapped in is removed as a link; anything else stays
                foreign = removeOwn(at, child, owner, whole);
                continue;
            }
            if (const std::uint32_t theirs = down.owner(); theirs != owner) {
                foreign = Foreign{child, theirs};
                continue;
            }
            levels.push_back({down.id(), child, {}});
            at = std::move(down);
            foreign = emptyOfFiles(at, owner, levels.back(), whole);
            continue;
        }
        const Level done = std::move(level);
        levels.pop_back();
        if (levels.empty())
            break;
        FolderHandle up = at.openParent(ec);
        if (ec || up.id() != levels.back().id)
            return result; // moved away meanwhile: not followed
        at = std::move(up);
        at.removeFolder(done.name, ec);
        whole = whole && !ec;
    }
    if (foreign) { // it stays, and so does everything that holds it
        result.foreign = below(levels, foreign->name);
        result.owner = foreign->owner;
        return result;
    }
    at = FolderHandle(); // closed before its name is removed
    parent.removeFolder(name, ec);
    result.whole = whole && !ec;
    return result;
}

} // namespace tandrel
