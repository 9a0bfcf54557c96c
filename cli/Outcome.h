#pragma once
// How tandrel-join words and counts each fate a file can have: one row an action, in
// cli/Outcome.cpp. A new action is one value of PlannedCopy::Action and one row there; the
// build names every other switch that needs a case.

#include "join/copy/CopyPlan.h"

#include <cstdint>

namespace tandrel::cli {

struct Outcome {
    // How a record names the files: "skip SRC", "copy SRC -> TARGET",
    // "collide SRC -> TARGET (replaces EARLIER from this run)".
    enum class Names : std::uint8_t { Source, Target, Earlier };
    // Where its count stands in a closing line: always, only where there are any, or not in
    // the list at all (files-only collisions, said after it).
    enum class Shown : std::uint8_t { Always, WhereAny, Apart };

    // A count as a closing line says it.
    struct Said {
        const char* what; // "kept both": "2 kept both, "
        Shown shown;
    };

    PlannedCopy::Action action;
    const char* word; // a record's and a JSON record's action: "keep-both"
    Names names;
    const char* named; // its count in the JSON closing counts: "kept_both"
    Said planned;      // in a dry run's closing line: "to keep both"
    Said done;         // in a real run's closing line: "kept both"
    std::uint64_t JoinTally::*count;
    // A file left out: why ("tilde-name"; an Exclude says its own, see reasonOf); none where it
    // was written.
    const char* reason;
};

const Outcome& outcomeOf(PlannedCopy::Action action);

// Every row, in the order of the actions: the order the counts are said in.
struct Outcomes {
    const Outcome* begin() const;
    const Outcome* end() const;
};
constexpr Outcomes kOutcomes{};

// Why a file was left out ("tilde-name", "filter"...), or none where it was written.
const char* reasonOf(const PlannedCopy& file);

} // namespace tandrel::cli
