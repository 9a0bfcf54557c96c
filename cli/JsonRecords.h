#pragma once
// tandrel-join's records for programs (--json): one JSON object a line for every event of the
// run, the closing counts last. A name that is not valid UTF-8 is written with each byte that
// breaks it as \xHH and "\" as "\\", and its field is marked: "source_escaped": true; so is a
// note, an entry's failure or a reason that holds such a name ("text_escaped": true).

#include "cli/JoinSummary.h"
#include "join/command/JoinEvent.h"
#include "join/command/JoinUndo.h"
#include "join/command/UndoRuns.h"

#include <string>

namespace tandrel::cli {

// The event as one line of JSON, without its line end; the Done event gives "" (the counts
// take its place).
std::string jsonRecord(const JoinEvent& event);
// The closing counts, one shape for a real run and a dry run (planned: its counts by action, or
// none in a real run): a dry run's count what it would do, by the same names, and its bytes are
// none. "left_out" counts the files left out, one skipped record each in a real run, and
// "left_out_by" by the action of their records.
// The closing record of an undo (--undo --json), for a dry one too: the run it took up (its
// folder, when it began, whether it ended, its sources) and its counts; "problems" counts the
// steps kept or failed, each told in its own "undo" record.
std::string jsonUndone(const UndoReport& report, RunKind run);
// A run the destination keeps for undoing (--undo-list --json), one record each, oldest first.
std::string jsonKeptRun(const KeptRun& run);
// A run dropped with what it kept (--undo-forget --json), or that would be (-n): its folder and
// the bytes freed.
std::string jsonForgotten(const KeptRun& run, RunKind kind);
std::string jsonDone(const JoinTally& tally, std::uint64_t failed, const PlanCounts* planned);

} // namespace tandrel::cli
