#include "cli/JoinSummary.h"

#include "join/platform/Platform.h"
#include "join/platform/Utf8.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <vector>

namespace tandrel::cli {

namespace {

void escape(std::string& out, unsigned char byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

// The ">" of "->" and the "(" of "(replaces ": what would make a name look like a separator.
bool fakesSeparator(const std::string& name, size_t at) {
    if (name[at] == '>')
        return at > 0 && name[at - 1] == '-';
    return name.compare(at, 10, "(replaces ") == 0;
}

// A "\" is doubled where a name may hold one (POSIX). Where it only ever separates names
// (Windows) it is written as it is, so that a path is shown as it is pasted into Explorer or
// cmd.exe; only one that would read as an escape, before "x" and two hex digits, is \x5c.
enum class Backslash { Doubled, AsItIs };
#ifdef _WIN32
constexpr Backslash kBackslash = Backslash::AsItIs;
#else
constexpr Backslash kBackslash = Backslash::Doubled;
#endif

bool startsEscape(const std::string& name, size_t at) {
    return at + 3 < name.size() && name[at + 1] == 'x' &&
           std::isxdigit(static_cast<unsigned char>(name[at + 2])) &&
           std::isxdigit(static_cast<unsigned char>(name[at + 3]));
}

std::string fieldOf(const fs::path& path, RecordEnd end) {
    const std::string name = platform::displayText(path);
    return end == RecordEnd::Nul ? name + '\0' : escapedName(name);
}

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

// "3 unchanged, " where there are any: counts most runs never have.
std::string ifAny(std::uint64_t n, const char* what) {
    return n > 0 ? std::to_string(n) + " " + what + ", " : std::string();
}

std::string twoNames(const char* word, const PlannedCopy& copy, RecordEnd end) {
    const std::string action = end == RecordEnd::Nul ? std::string(word) + '\0' : std::string();
    return action + record({fieldOf(copy.source, end), fieldOf(copy.target, end)},
                           {(std::string(word) + " ").c_str(), " -> ", ""}, end);
}

} // namespace

const char* actionWord(PlannedCopy::Action action) {
    using Action = PlannedCopy::Action;
    switch (action) {
    case Action::Copy:
        return "copy";
    case Action::Replace:
        return "replace";
    case Action::Skip:
        return "skip";
    case Action::Collide:
        return "collide";
    case Action::Exclude:
        return "excluded";
    case Action::KeepBoth:
        return "keep-both";
    case Action::Unchanged:
        return "unchanged";
    case Action::Identical:
        return "identical";
    case Action::Keep:
        return "keep-existing";
    case Action::Newer:
        return "newer-target";
    case Action::Supersede:
        return "superseded";
    }
    return "";
}

std::string escapedName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t n = utf8SequenceLength(name, i);
        const bool c1 = n == 2 && c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0;
        const bool backslash = c == '\\';
        if (backslash && kBackslash == Backslash::Doubled) {
            out += "\\\\";
        } else if (backslash && !startsEscape(name, i)) {
            out += '\\';
        } else if (backslash || n == 0 || c < 0x20 || c == 0x7f || fakesSeparator(name, i)) {
            escape(out, c);
        } else if (c1) { // a C1 control character: both of its bytes
            escape(out, c);
            escape(out, static_cast<unsigned char>(name[i + 1]));
            i += 2;
            continue;
        } else {
            out.append(name, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    return out;
}

std::string undoRecord(const UndoStep& step, RecordEnd end) {
    using Action = UndoStep::Action;
    const char* word = step.action == Action::Removed         ? "removed"
                       : step.action == Action::Restored      ? "put back"
                       : step.action == Action::FolderRemoved ? "removed folder"
                                                              : nullptr;
    if (!word)
        return {};
    const std::string prefix = std::string(word) + (end == RecordEnd::Nul ? '\0' : ' ');
    return end == RecordEnd::Nul ? prefix + record({fieldOf(step.path, end)}, {"", ""}, end)
                                 : record({fieldOf(step.path, end)}, {prefix.c_str(), ""}, end);
}

std::string planRecord(const PlannedCopy& copy, RecordEnd end) {
    const std::string source = fieldOf(copy.source, end);
    const auto action = [&](const char* word) {
        return end == RecordEnd::Nul ? std::string(word) + '\0' : std::string();
    };
    switch (copy.action) {
    case PlannedCopy::Action::Copy:
        return action("copy") +
               record({source, fieldOf(copy.target, end)}, {"copy ", " -> ", ""}, end);
    case PlannedCopy::Action::Replace:
        return action("replace") +
               record({source, fieldOf(copy.target, end)}, {"replace ", " -> ", ""}, end);
    case PlannedCopy::Action::Skip:
        return action("skip") + record({source}, {"skip ", ""}, end);
    case PlannedCopy::Action::Exclude:
        return action("excluded") + record({source}, {"excluded ", ""}, end);
    case PlannedCopy::Action::KeepBoth:
    case PlannedCopy::Action::Unchanged:
    case PlannedCopy::Action::Identical:
    case PlannedCopy::Action::Keep:
    case PlannedCopy::Action::Newer:
    case PlannedCopy::Action::Supersede:
        return twoNames(actionWord(copy.action), copy, end);
    case PlannedCopy::Action::Collide:
        return action("collide") +
               record({source, fieldOf(copy.target, end), fieldOf(copy.earlier, end)},
                      {"collide ", " -> ", " (replaces ", " from this run)"}, end);
    }
    return {};
}

std::string madeRecord(const PlannedCopy& copy, RecordEnd end) {
    return record({fieldOf(copy.source, end), fieldOf(copy.target, end)}, {"", " -> ", ""}, end);
}

std::string humanSize(std::uint64_t bytes) {
    if (bytes < 1024)
        return plural(bytes, "byte", "bytes");
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units))
        value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string PlanCounts::line(std::uint64_t failed) const {
    using Action = PlannedCopy::Action;
    return "dry run: " + std::to_string(count(Action::Copy)) + " to copy, " +
           std::to_string(count(Action::Replace)) + " to replace, " +
           std::to_string(count(Action::Skip)) + " skipped, " +
           std::to_string(count(Action::Collide)) + " colliding, " +
           ifAny(count(Action::Exclude), "excluded") +
           ifAny(count(Action::KeepBoth), "to keep both") +
           ifAny(count(Action::Unchanged), "unchanged") +
           ifAny(count(Action::Identical), "identical") + ifAny(count(Action::Keep), "kept") +
           ifAny(count(Action::Newer), "kept newer") +
           ifAny(count(Action::Supersede), "superseded") + std::to_string(failed) + " failed";
}

JoinTally PlanCounts::tally() const {
    using Action = PlannedCopy::Action;
    JoinTally out;
    out.copied = count(Action::Copy);
    out.replaced = count(Action::Replace);
    out.skipped = count(Action::Skip);
    out.collided = count(Action::Collide);
    out.excluded = count(Action::Exclude);
    out.keptBoth = count(Action::KeepBoth);
    out.unchanged = count(Action::Unchanged);
    out.identical = count(Action::Identical);
    out.kept = count(Action::Keep);
    out.newer = count(Action::Newer);
    out.superseded = count(Action::Supersede);
    return out;
}

std::string closingLine(const JoinTally& tally, std::uint64_t failed, bool filesOnly,
                        LaterWins laterWins) {
    std::string line = plural(tally.copied, "file", "files") + " copied, " +
                       std::to_string(tally.replaced) + " replaced, " +
                       std::to_string(tally.skipped) + " skipped, " +
                       ifAny(tally.excluded, "excluded") + ifAny(tally.keptBoth, "kept both") +
                       ifAny(tally.unchanged, "unchanged") + ifAny(tally.identical, "identical") +
                       ifAny(tally.kept, "kept") + ifAny(tally.newer, "kept newer") +
                       ifAny(tally.superseded, "superseded") + std::to_string(failed) +
                       " failed, " + humanSize(tally.bytes);
    if (filesOnly && tally.collided > 0 && laterWins == LaterWins::Yes)
        line += "; " + plural(tally.collided, "file", "files") +
                " replaced one copied earlier in this run (--dry-run shows which)";
    return line;
}

} // namespace tandrel::cli
