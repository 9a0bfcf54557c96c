#pragma once
// Every policy of a join in one block: the request holds it, and the walk, the copies and
// files-only mode's table of names read it whole, by reference, for as long as the run lasts.
// Each policy is an enum whose default is the window's rule. A new policy is one more field
// here: whoever decides it reads it from the block, and no copy of the block can leave it out.

#include "join/copy/CopyPlan.h" // RunKind, Undo, HiddenFolders
#include "join/copy/NameFilter.h"
#include "join/copy/SameNameRule.h"

namespace tandrel {

// What a copy does with a file already at its target name.
enum class Replace { Existing, Never };

// How a walk lays out what it walks.
enum class Layout {
    Mirror,      // folders mode: the tree is copied into a folder of the source's name
    Flat,        // files-only mode: every visible file lands in the destination itself
    FoldersOnly, // the visible folders are walked and listed; nothing is copied
    Names,       // files-only mode's walk: each file's name is told (planned); nothing else
    Paths,       // folders mode's walk: each file's path is filed (RunState::laterPaths); no more
};

// What a run does with several files of one target name.
enum class LastOfName {
    EveryFileInTurn, // each is handed to the copies, and the same-name rule decides it in turn
    // The window's rule: the last one alone is copied, and each one before it counts as the
    // replacement a copy of every file in turn would have made.
    CountsTheRest,
    // The later file wins under a same-name rule: the last one alone is copied, where the rule
    // lets it over the target, and each one before it is superseded. In folders mode the files
    // of a name are those at one path below entries of one folder name.
    SupersedesTheRest,
};

struct JoinPolicy {
    Replace replace = Replace::Existing;        // a file already at a target name is replaced
    RunKind run = RunKind::Real;                // Dry: every decision told, nothing copied or made
    HiddenFolders hidden = HiddenFolders::Skip; // files-only mode: hidden subfolders
    NamePolicy names{}; // which of two files of one name stays; by default every file is written
    Undo undo = Undo::None; // Journal: the run can be undone (tandrel-join --undo)
    NameFilter filter;      // --include and --exclude, first match wins; empty: every file

    // The one answer for the walk, its dry run and files-only mode's table alike. Folders mode
    // under the window's rule writes every file in turn, as the window does.
    LastOfName lastOfName(Layout layout) const {
        if ((layout != Layout::Flat && layout != Layout::Mirror) || names.rule != SameName::Replace)
            return LastOfName::EveryFileInTurn;
        if (!names.writesEveryFile())
            return LastOfName::SupersedesTheRest;
        return layout == Layout::Flat ? LastOfName::CountsTheRest : LastOfName::EveryFileInTurn;
    }

    // Every policy at its default: the window's rules.
    static const JoinPolicy& defaults() {
        static const JoinPolicy rules;
        return rules;
    }
};

} // namespace tandrel
