#include "cli/JoinSummary.h"

#include "join/Platform.h"

namespace tandrel::cli {

namespace {

std::string text(const fs::path& path) {
    return platform::displayText(path);
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string planLine(const PlannedCopy& copy) {
    switch (copy.action) {
    case PlannedCopy::Action::Copy:
        return "copy " + text(copy.source) + " -> " + text(copy.target);
    case PlannedCopy::Action::Replace:
        return "replace " + text(copy.source) + " -> " + text(copy.target);
    case PlannedCopy::Action::Skip:
        return "skip " + text(copy.source);
    case PlannedCopy::Action::Collide:
        return "collide " + text(copy.source) + " -> " + text(copy.target) + " (replaces " +
               text(copy.earlier) + " from this run)";
    }
    return {};
}

std::string PlanCounts::line() const {
    return "dry run: " + std::to_string(counts_[0]) + " to copy, " + std::to_string(counts_[1]) +
           " to replace, " + std::to_string(counts_[2]) + " skipped, " +
           std::to_string(counts_[3]) + " colliding";
}

std::string closingLine(const JoinTally& tally, std::uint64_t failed, bool filesOnly) {
    std::string line = plural(tally.copied, "file", "files") + " copied, " +
                       std::to_string(tally.replaced) + " replaced, " +
                       std::to_string(tally.skipped) + " skipped, " + std::to_string(failed) +
                       " failed, " + plural(tally.bytes, "byte", "bytes");
    if (filesOnly && tally.collided > 0)
        line += "; " + plural(tally.collided, "file", "files") +
                " replaced one copied earlier in this run (--dry-run shows which)";
    return line;
}

} // namespace tandrel::cli
