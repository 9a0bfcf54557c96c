#pragma once
// The runs a destination keeps for undoing (tandrel-join --undo-list DEST), oldest first: each
// one's journal read for when it began, its sources and what it did, and the bytes its run folder
// holds counted. Read-only: nothing is locked or changed. And their dropping (--undo-forget
// DEST, --undo-forget-all DEST): the oldest run folder, or each, removed with all it keeps, under
// the undo folder's lock as an undo works; the run then can no longer be undone. As for an undo,
// the undo folder and each run folder are read or removed only when the running user's own and
// closed to others.

#include "join/copy/CopyPlan.h"
#include "join/copy/UndoJournal.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

struct KeptRun {
    std::string name;         // its run folder's
    std::int64_t started = 0; // ns since 1970 UTC; 0 when its journal does not say
    std::vector<std::string> sources;
    std::uint64_t created = 0;  // files the run created
    std::uint64_t replaced = 0; // files it replaced, each kept in its folder
    std::uint64_t bytes = 0;    // of the regular files its folder holds, its journal's included
    bool ended = false;         // else it was killed (or is still at work)
    std::string error;          // why it was not read (not the user's own, damaged); else empty
};

struct KeptRuns {
    std::string error; // why nothing could be listed (or forgotten); empty when it was
    std::vector<KeptRun> runs;
};

enum class Forget { Oldest, All };

class UndoRuns {
public:
    explicit UndoRuns(fs::path destination) : destination_(std::move(destination)) {}
    KeptRuns list() const;
    // Removes the oldest run folder, or all of them (and the undo folder once empty); each run
    // forgotten is given with its name and bytes freed, the rest of it unread. A dry one (Dry)
    // finds the same and removes nothing. It stops at the first run folder it cannot remove whole.
    KeptRuns forget(Forget which, RunKind kind) const;

private:
    bool openUndoFolder(platform::FolderHandle& root, platform::FolderHandle& undoFolder,
                        KeptRuns& kept) const;
    std::vector<std::string> runNames(const platform::FolderHandle& undoFolder,
                                      KeptRuns& kept) const;
    KeptRun read(const platform::FolderHandle& root, const platform::FolderHandle& undoFolder,
                 const std::string& name) const;
    std::string shown(const fs::path& below) const;

    fs::path destination_;
};

} // namespace tandrel
