#pragma once
// The folder copy of folders mode: source ends up inside destination as a folder of its own
// name, with all its files and subfolders, merged into a folder of that name already there.

#include "join/copy/CopyFailures.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/FileCopier.h"

#include <filesystem>
#include <functional>

namespace tandrel {

namespace fs = std::filesystem;

class CopyPipeline;

// Copies the tree; files already at a target path are replaced when overwrite is set, other
// files in the destination are left alone. Below the destination every folder is made, entered
// and written through handles, and a link found there is never followed. A failure does not
// stop the rest; at the end one JoinError counts them by kind, names the first, and carries them
// all as its details. Copying a folder into itself, or into a folder that holds it, is refused
// before anything is copied; a folder of the source reached a second time through a link is
// not copied again.
// The copies run on pipeline's workers (on a pipeline of its own when none is given), while
// processEvents keeps running on the calling thread.
// With plan, nothing is copied and no folder is made: plan hears what each file would do.
// handed, when given, hears of each file as it is handed to the copies.
void CopyFolder(const fs::path& source, const fs::path& destination, bool overwrite,
                FileCopier& copier, const std::function<void()>& processEvents = {},
                CopyPipeline* pipeline = nullptr, const PlanHook* plan = nullptr,
                const PlanHook* handed = nullptr);

// The identities of folder and of every folder above it, physically (links resolved).
FolderIdSet folderAndAncestors(const platform::FolderHandle& folder);

} // namespace tandrel
