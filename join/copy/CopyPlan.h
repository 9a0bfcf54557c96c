#pragma once
// What a join did, or, in a dry run, would do: each file's fate, and the counts at the end.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tandrel {

namespace fs = std::filesystem;

struct PlannedCopy {
    enum class Action {
        Copy,    // to a name that holds no file yet
        Replace, // over a file that is there already
        Skip,    // files-only mode: a name that begins with "~"
        Collide, // files-only mode: over a file that this run copied there before
    };
    Action action;
    fs::path source;
    fs::path target;  // none for Skip
    fs::path earlier; // Collide: the file of this run that it replaces
};

// Told of every file in a dry run, in the order a real run would reach them.
using PlanHook = std::function<void(const PlannedCopy&)>;

struct JoinTally {
    std::uint64_t copied = 0;   // to a new name
    std::uint64_t replaced = 0; // over a file that was there
    std::uint64_t skipped = 0;  // "~" names in files-only mode
    std::uint64_t collided = 0; // files-only: over a file copied earlier in the same run
    std::uint64_t bytes = 0;    // of the files copied or replaced
};

} // namespace tandrel
