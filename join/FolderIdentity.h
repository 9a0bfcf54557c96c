#pragma once
// Questions about where folders really are, links followed, for the guards against loops and
// against copying a folder into itself.

#include <filesystem>

namespace tandrel {

namespace fs = std::filesystem;

// True when path (links followed) is the same folder as one of its own lexical ancestors, so
// that descending into it would walk the same tree again.
bool isLinkToAncestor(const fs::path& path);

// True when folder, or any folder above it once every link is resolved, is the folder tree.
bool isSameOrInside(const fs::path& folder, const fs::path& tree);

} // namespace tandrel
