#pragma once
// What tandrel-join prints of a join beyond the window's boxes: a record for each file of a dry
// run ("copy SRC -> TARGET", ...) or of a verbose run ("SRC -> TARGET"), the dry run's counts,
// and the one closing line that counts what a real run did.
//
// A record ends in a newline, and its names are escaped so that one record is one line and
// reads back exactly: "\" is written "\\"; every control character, every byte that is not
// UTF-8, the ">" of "->" and the "(" of "(replaces " are written \xHH. With NUL-ended records
// the names are raw and every field ends in NUL: the action (dry run only), then the paths.

#include "join/command/JoinEvent.h"
#include "join/copy/CopyPlan.h"

#include <cstdint>
#include <string>

namespace tandrel::cli {

enum class RecordEnd { Newline, Nul };

// How records name an action: "copy", "keep-both", "excluded"...
const char* actionWord(PlannedCopy::Action action);

// A name as a newline-ended record shows it.
std::string escapedName(const std::string& name);

// "copy SRC -> TARGET", "replace SRC -> TARGET", "skip SRC", "excluded SRC",
// "collide SRC -> TARGET (replaces SRC2 from this run)"
std::string planRecord(const PlannedCopy& copy, RecordEnd end);
// "SRC -> TARGET": a copy a verbose run made, to the name it was written to
std::string madeRecord(const PlannedCopy& copy, RecordEnd end);
// "removed PATH", "put back PATH", "removed folder PATH": a step a verbose undo took; "" for
// one kept or failed (said on standard error)
std::string undoRecord(const UndoStep& step, RecordEnd end);

// "1.5 GiB", "12.0 KiB", "980 bytes"
std::string humanSize(std::uint64_t bytes);

// Counts the records of a dry run as they are printed.
class PlanCounts {
public:
    void add(PlannedCopy::Action action);
    // "dry run: 3 to copy, 1 to replace, 1 skipped, 1 colliding, 0 failed"; the hidden folders
    // not entered and the same-name rules' decisions, where there are any, before the failures
    // ("2 excluded, 4 unchanged, ")
    std::string line(std::uint64_t failed) const;

    std::uint64_t count(PlannedCopy::Action action) const;
    // The counts under the names a real run's have: "copy" as copied, "collide" as collided...
    JoinTally tally() const { return counts_; }

private:
    JoinTally counts_; // each action in its count (cli/Outcome.h)
};

// "12 files copied, 3 replaced, 2 skipped, 0 failed, 1.5 GiB" (with "1 excluded, " and the
// same-name rules' counts, "2 unchanged, ", before the failures where there are any), and in
// files-only mode where the later file wins, how many replaced a file copied earlier in the run.
enum class LaterWins { Yes, No };
std::string closingLine(const JoinTally& tally, std::uint64_t failed, bool filesOnly,
                        LaterWins laterWins = LaterWins::Yes);

} // namespace tandrel::cli
