#pragma once
// Removes a folder of the program's own with all it holds: what a killed run left of a folder it
// was filling, or a folder whose name another run took first. Everything in it must belong to
// the folder's owner: the first thing of another user stops the removal, and it stays with all
// that was not removed yet. Links inside are removed as links, never followed; a folder moved
// away meanwhile is not chased. Two folders are open at a time whatever the depth, as the walk
// is bounded by the descriptors the machine allows and not by the tree's shape.

#include "join/platform/FolderHandle.h"

namespace tandrel {

struct TreeRemoval {
    bool whole = false;         // everything went, the folder too
    platform::fs::path foreign; // below the parent: what belongs to another user, if it stopped
    std::uint32_t owner = 0;    // the owner of that
};

// Removes name of parent (only when it is the folder expected, if one is) and everything below.
TreeRemoval removeTree(const platform::FolderHandle& parent, const platform::fs::path& name,
                       const platform::FileId& expected = {});

} // namespace tandrel
