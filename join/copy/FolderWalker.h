#pragma once
// "Add All Subfolders": every subfolder of a list of folders, found by the join's own walk.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

// Folder paths, each ending in the separator once the walker has built it; append-only.
using FolderList = std::vector<fs::path>;

struct WalkHooks {
    // Lets the window's pending events run as the walk goes.
    std::function<void()> processEvents;
    // Told about each folder found below the list that cannot be read; the walk goes on. When
    // it is empty, AddSubfolders raises one error naming them all once everything readable has
    // been appended.
    std::function<void(const fs::path& folder, const std::string& reason)> onUnreadable;
};

// Appends every visible subfolder, at every depth, of the folders in list, level by level (all
// their direct subfolders in list order, then theirs, and so on). Hidden subfolders are neither
// added nor entered; a folder is listed once, however many links lead to it, and a link to a
// folder inside the same listed folder is not followed (that folder is listed at its own place).
// A folder of the list that does not exist has none, without any message.
void AddSubfolders(FolderList& list, const WalkHooks& hooks = {});

} // namespace tandrel
