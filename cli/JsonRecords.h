#pragma once
// tandrel-join's records for programs (--json): one JSON object a line for every event of the
// run, the closing counts last. A name that is not valid UTF-8 is written with each byte that
// breaks it as \xHH and "\" as "\\", and its field is marked: "source_escaped": true.

#include "cli/JoinSummary.h"
#include "join/command/JoinEvent.h"

#include <string>

namespace tandrel::cli {

// The event as one line of JSON, without its line end; the Done event gives "" (the counts
// take its place).
std::string jsonRecord(const JoinEvent& event);
// The closing counts of a real run: what the events told, and the failures listed.
std::string jsonCounts(const JoinTally& tally, std::uint64_t failed);
// The closing counts of a dry run: its decisions by action.
std::string jsonPlanCounts(const PlanCounts& planned, std::uint64_t failed);

} // namespace tandrel::cli
