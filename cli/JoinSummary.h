#pragma once
// What tandrel-join prints of a join beyond the window's boxes: a dry run's line for each file
// and its counts, and the one closing line that counts what a real run did.

#include "join/CopyPlan.h"

#include <cstdint>
#include <string>

namespace tandrel::cli {

// "copy SRC -> TARGET", "replace SRC -> TARGET", "skip SRC",
// "collide SRC -> TARGET (replaces SRC2 from this run)"
std::string planLine(const PlannedCopy& copy);

// Counts the lines of a dry run as they are printed.
class PlanCounts {
public:
    void add(PlannedCopy::Action action) { ++counts_[static_cast<int>(action)]; }
    // "dry run: 3 to copy, 1 to replace, 1 skipped, 1 colliding"
    std::string line() const;

private:
    std::uint64_t counts_[4] = {};
};

// "12 files copied, 3 replaced, 2 skipped, 0 failed, 1234 bytes", and in files-only mode how
// many replaced a file copied earlier in the same run.
std::string closingLine(const JoinTally& tally, std::uint64_t failed, bool filesOnly);

} // namespace tandrel::cli
