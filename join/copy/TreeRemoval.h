#pragma once
// Removes a folder of the program's own with all it holds: what a killed run left of a folder it
// was filling. Links inside are removed as links, never followed; a folder moved away meanwhile
// is not chased. Two folders are open at a time whatever the depth, as the walk is bounded by the
// descriptors the machine allows and not by the tree's shape.

#include "join/platform/FolderHandle.h"

namespace tandrel {

// Removes name of parent and everything below it; false when something could not be removed
// (what could not stays, and so does the folder that holds it).
bool removeTree(const platform::FolderHandle& parent, const platform::fs::path& name);

} // namespace tandrel
