#pragma once
// Everything one join is asked to do, from whichever front asks: the entries, the destination,
// the layout, the policies, and who hears of what the run does. The policies are one block,
// JoinPolicy (join/copy/JoinPolicy.h), that the engine hands whole to the walk and the copies:
// a front sets request.replace, request.names and the rest, and a new policy is one more field
// there.

#include "join/copy/CopyJob.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/JoinPolicy.h"
#include "join/copy/TreeJoin.h"

#include <filesystem>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class JoinEvents;

struct JoinRequest : JoinPolicy {
    using Layout = tandrel::Layout;

    std::vector<fs::path> entries;  // the source folders, in the order they are joined
    fs::path destination;           // an existing folder
    Layout layout = Layout::Mirror; // Mirror: folders mode; Flat: files-only mode
    JoinEvents* events = nullptr;   // hears of everything the run does; none: counts only
};

} // namespace tandrel
