/*
 * Turns a run's planned and finished copies into text: dry-run and verbose records, undo records,
 * byte sizes and the closing lines. Every record is put together by record(), which sets fixed
 * glue text between name fields. With newline-ended records the names are escaped through
 * kRecordName and the record ends in a newline. With NUL-ended records the glue is dropped and
 * each field, the names raw, ends in NUL. The counts go through outcomeOf's table, where each
 * action points at its own JoinTally member, and the one kOutcomes order drives both
 * PlanCounts::line and closingLine.
 */
#include "cli/JoinSummary.h"

#include "cli/Outcome.h"
#include "join/platform/Escaping.h"
#include "join/platform/Platform.h"

#include <cstdio>
#include <iterator>
#include <vector>

namespace tandrel::cli {

namespace {

// The ">" of "->" and the "(" of "(replaces ": what would make a name look like a separator.
bool fakesSeparator(const std::string& name, size_t at) {
    // A lone ">" is left as it is; only one right after "-" could end a "->".
    if (name[at] == '>')
        return at > 0 && name[at - 1] == '-';
    // "(replaces " is ten characters long, so this matches only a "(" that starts the whole
    // marker: "a (replaces b" at its "(", but not "a (b".
    return name.compare(at, 10, "(replaces ") == 0;
}

// A "\" is doubled where a name may hold one (POSIX). Where it only ever separates names
// (Windows) it is written as it is, so that a path is shown as it is pasted into Explorer or
// cmd.exe; only one that would read as an escape, before "x" and two hex digits, is \x5c.
constexpr Escaping kRecordName{Escaping::Bytes::Utf8, Escaping::Controls::C0AndC1,
#ifdef _WIN32
                               Escaping::Backslash::UnlessEscape,
#else
                               Escaping::Backslash::Doubled,
#endif
                               Escaping::Returns::Escaped, fakesSeparator};

std::string fieldOf(const fs::path& path, RecordEnd end) {
    const std::string name = platform::displayText(path);
    // A NUL-ended field keeps the name's raw bytes, because the NUL that ends it is what bounds
    // it.
    return end == RecordEnd::Nul ? name + '\0' : escapedName(name);
}

// glue[i] goes before fields[i], and glue.back() after the last field, so glue holds one entry
// more than fields. For example {"SRC","TGT"} with {"copy ", " -> ", ""} gives "copy SRC ->
// TGT\n". With NUL ends all glue is dropped and the fields, each already NUL-ended, are joined as
// they are.
std::string record(const std::vector<std::string>& fields, const std::vector<const char*>& glue,
                   RecordEnd end) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (end == RecordEnd::Nul ? "" : glue[i]) + fields[i];
    return end == RecordEnd::Nul ? out : out + glue.back() + "\n";
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 unchanged, " as a closing line says a count; the first one names what is counted
// ("12 files copied, ").
std::string said(std::uint64_t n, const Outcome::Said& as, bool first) {
    // A count said apart never shows here, and a WhereAny count shows only when it is above zero.
    if (as.shown == Outcome::Shown::Apart || (as.shown == Outcome::Shown::WhereAny && n == 0))
        return {};
    // Only the first count shown names the files: "12 files copied, " and then "3 unchanged, ".
    return (first ? plural(n, "file", "files") : std::to_string(n)) + " " + as.what + ", ";
}

} // namespace

const char* actionWord(PlannedCopy::Action action) {
    return outcomeOf(action).word;
}

std::string escapedName(const std::string& name) {
    return kRecordName.escaped(name);
}

std::string undoRecord(const UndoStep& step, RecordEnd end) {
    using Action = UndoStep::Action;
    const char* word = step.action == Action::Removed         ? "removed"
                       : step.action == Action::Restored      ? "put back"
                       : step.action == Action::FolderRemoved ? "removed folder"
                                                              : nullptr;
    if (!word)
        return {};
    // With NUL ends the word is a field of its own. Otherwise it is the glue before the path,
    // giving "removed PATH\n".
    const std::string prefix = std::string(word) + (end == RecordEnd::Nul ? '\0' : ' ');
    return end == RecordEnd::Nul ? prefix + record({fieldOf(step.path, end)}, {"", ""}, end)
                                 : record({fieldOf(step.path, end)}, {prefix.c_str(), ""}, end);
}

std::string planRecord(const PlannedCopy& copy, RecordEnd end) {
    const Outcome& outcome = outcomeOf(copy.action);
    const std::string word = outcome.word;
    // The action is a separate field only with NUL ends; in newline records the word travels in
    // the first glue.
    const std::string action = end == RecordEnd::Nul ? word + '\0' : std::string();
    const std::string source = fieldOf(copy.source, end);
    switch (outcome.names) {
    case Outcome::Names::Source:
        return action + record({source}, {(word + " ").c_str(), ""}, end);
    case Outcome::Names::Target:
        return action +
               record({source, fieldOf(copy.target, end)}, {(word + " ").c_str(), " -> ", ""}, end);
    // For example "collide SRC -> TGT (replaces SRC2 from this run)\n", with three names and four
    // pieces of glue.
    case Outcome::Names::Earlier:
        return action + record({source, fieldOf(copy.target, end), fieldOf(copy.earlier, end)},
                               {(word + " ").c_str(), " -> ", " (replaces ", " from this run)"},
                               end);
    }
    return {};
}

std::string madeRecord(const PlannedCopy& copy, RecordEnd end) {
    return record({fieldOf(copy.source, end), fieldOf(copy.target, end)}, {"", " -> ", ""}, end);
}

std::string humanSize(std::uint64_t bytes) {
    // Below one KiB the exact count is given, as "980 bytes" or "1 byte".
    if (bytes < 1024)
        return plural(bytes, "byte", "bytes");
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // The loop stops at EiB, the last unit. A size of 1610612736 goes 1572864 KiB, then 1536 MiB,
    // then 1.5 GiB.
    while (value >= 1024 && unit + 1 < std::size(units))
        value /= 1024, ++unit;
    char text[32];
    // One decimal place, so 1536 bytes gives "1.5 KiB".
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

void PlanCounts::add(PlannedCopy::Action action) {
    // outcomeOf's count is a pointer to a JoinTally member, so each action raises its own counter.
    ++(counts_.*outcomeOf(action).count);
}

std::uint64_t PlanCounts::count(PlannedCopy::Action action) const {
    return counts_.*outcomeOf(action).count;
}

std::string PlanCounts::line(std::uint64_t failed) const {
    std::string line = "dry run: ";
    for (const Outcome& outcome : kOutcomes)
        line += said(counts_.*outcome.count, outcome.planned, false);
    return line + std::to_string(failed) + " failed";
}

std::string closingLine(const JoinTally& tally, std::uint64_t failed, bool filesOnly,
                        LaterWins laterWins) {
    std::string line;
    for (const Outcome& outcome : kOutcomes)
        line += said(tally.*outcome.count, outcome.done, line.empty());
    line += std::to_string(failed) + " failed, " + humanSize(tally.bytes);
    // Said only in files-only mode, only where the later file wins, and only when at least one
    // collision was counted.
    if (filesOnly && tally.collided > 0 && laterWins == LaterWins::Yes)
        line += "; " + plural(tally.collided, "file", "files") +
                " replaced one copied earlier in this run (--dry-run shows which)";
    return line;
}

} // namespace tandrel::cli
