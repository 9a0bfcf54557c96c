#pragma once
// Everything one join is asked to do, from whichever front asks: the entries, the destination,
// the layout, each policy, and who hears of what the run does. Every policy is an enum whose
// default is the window's rule; a new policy is one more field here, decided in one place in
// the engine.

#include "join/copy/CopyJob.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/TreeJoin.h"

#include <filesystem>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class JoinEvents;

struct JoinRequest {
    using Layout = JoinOptions::Layout;

    std::vector<fs::path> entries;              // the source folders, in the order they are joined
    fs::path destination;                       // an existing folder
    Layout layout = Layout::Mirror;             // Mirror: folders mode; Flat: files-only mode
    Replace replace = Replace::Existing;        // a file already at a target name is replaced
    RunKind run = RunKind::Real;                // Dry: every decision told, nothing copied or made
    HiddenFolders hidden = HiddenFolders::Skip; // files-only mode: hidden subfolders
    NamePolicy names{}; // which of two files of one name stays; by default every file is written
    Undo undo = Undo::None;       // Journal: the run can be undone (tandrel-join --undo)
    NameFilter filter;            // --include and --exclude, first match wins; empty: every file
    JoinEvents* events = nullptr; // hears of everything the run does; none: counts only
};

} // namespace tandrel
