#pragma once
// The folder tree walker and the file lister.

#include "join/copy/FileCopier.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/FolderTree.h"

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
    // Folders never to enter (the destination and the folders that hold it), and who is told
    // when the walk meets one.
    const FolderIdSet* stopAt = nullptr;
    std::function<void(const fs::path& folder)> onStopped;
};

// Walks level by level below the tree's roots (all their direct subfolders in root order, then
// theirs, and so on), adding every visible subfolder to the tree. Hidden subfolders are neither
// added nor entered; a folder already in the tree (a link back to an ancestor, several links to
// one folder) is not entered again.
void WalkSubfolders(FolderTree& tree, const WalkHooks& hooks);

// Appends every subfolder, at every depth, of the folders in list, level by level, as
// WalkSubfolders finds them. A folder of the list that does not exist has none, without any
// message.
void AddSubfolders(FolderList& list, const WalkHooks& hooks = {});

// Names of the files directly in folder that match pattern ("*.*" matches every name), hidden
// ones included, in the order the file system lists them. A missing folder has no files; any
// other failure to list the folder is raised.
std::vector<fs::path> ListFiles(const fs::path& folder, const std::string& pattern);
std::vector<fs::path> ListFiles(const platform::FolderHandle& folder, const std::string& pattern,
                                std::error_code& ec);

// "*" and "?" wildcards; "*.*" matches names with or without a dot, as the program's patterns
// always have.
bool MatchesPattern(const fs::path& name, const std::string& pattern);

} // namespace tandrel
