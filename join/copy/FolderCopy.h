#pragma once
// The folder copy of folders mode: source ends up inside destination as a folder of its own
// name, with all its files and subfolders, merged into a folder of that name already there.

#include "join/copy/TreeJoin.h"

namespace tandrel {

// Copies the tree (see TreeJoin); other files in the destination are left alone. A failure does
// not stop the rest; at the end one JoinError counts them by kind, names the first, and carries
// them all as its details. Copying a folder into itself, or into a folder that holds it, is
// refused before anything is copied.
void CopyFolder(const fs::path& source, const fs::path& destination, const JoinOptions& options,
                RunState& run);

} // namespace tandrel
