#pragma once
// The runs a destination keeps for undoing (tandrel-join --undo-list DEST), oldest first: each
// one's journal read for when it began, its sources and what it did, and the bytes its run folder
// holds counted. Read-only: nothing is locked or changed. As for an undo, the undo folder and each
// run folder and journal are read only when the running user's own and closed to others.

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
    std::string error; // why nothing could be listed; empty when it was
    std::vector<KeptRun> runs;
};

class UndoRuns {
public:
    explicit UndoRuns(fs::path destination) : destination_(std::move(destination)) {}
    KeptRuns list() const;

private:
    KeptRun read(const platform::FolderHandle& root, const platform::FolderHandle& undoFolder,
                 const std::string& name) const;
    std::string shown(const fs::path& below) const;

    fs::path destination_;
};

} // namespace tandrel
