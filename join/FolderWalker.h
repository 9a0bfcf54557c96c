#pragma once
// The folder tree walker and the file lister.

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
    // Told about each folder found below the list that cannot be read. When it is empty, such a
    // failure is raised instead and the list is left as it was.
    std::function<void(const fs::path& folder, const std::string& reason)> onUnreadable;
};

// Appends every subfolder, at every depth, of the folders in list, level by level (all direct
// subfolders of the list in its order, then theirs, and so on). Hidden subfolders are neither
// appended nor entered; a link back to one of its own ancestors is not entered again.
void AddSubfolders(FolderList& list, const WalkHooks& hooks = {});

// Names of the files directly in folder that match pattern ("*.*" matches every name), hidden
// ones included, in the order the file system lists them. A missing folder has no files; any
// other failure to list the folder is raised.
std::vector<fs::path> ListFiles(const fs::path& folder, const std::string& pattern);

// "*" and "?" wildcards; "*.*" matches names with or without a dot, as the program's patterns
// always have.
bool MatchesPattern(const fs::path& name, const std::string& pattern);

} // namespace tandrel
