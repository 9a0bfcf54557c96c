#pragma once
// The folder copy of folders mode: source ends up inside destination as a folder of its own
// name, with all its files and subfolders, merged into a folder of that name already there.

#include <filesystem>
#include <functional>

namespace tandrel {

namespace fs = std::filesystem;

class FileCopier;

// Copies the tree; files already at a target path are replaced when overwrite is set, other
// files in the destination are left alone. A file that fails does not stop the rest; at the end
// one JoinError names how many failed and the first with its reason. Copying a folder into
// itself or into its own subtree is refused before anything is copied.
void CopyFolder(const fs::path& source, const fs::path& destination, bool overwrite,
                FileCopier& copier, const std::function<void()>& processEvents = {});

} // namespace tandrel
