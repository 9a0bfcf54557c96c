#include "cli/Outcome.h"

#include "join/copy/PlannedAction.h"

#include <array>
#include <utility>

namespace tandrel::cli {

namespace {

using Action = PlannedCopy::Action;
using Names = Outcome::Names;
using Shown = Outcome::Shown;
using T = JoinTally;

// The table: one case an action, and a missing one fails the build (-Werror=switch).
constexpr Outcome row(Action a) {
    constexpr Shown Always = Shown::Always, Any = Shown::WhereAny, Apart = Shown::Apart;
    // clang-format off
    //         word             names           JSON count    said in a dry run's line
    //          said in a real run's line count            reason, where left out
    switch (a) {
    case Action::Copy:
        return {a, "copy",          Names::Target,  "copied",     {"to copy",      Always},
                {"copied",     Always}, &T::copied,     nullptr};
    case Action::Replace:
        return {a, "replace",       Names::Target,  "replaced",   {"to replace",   Always},
                {"replaced",   Always}, &T::replaced,   nullptr};
    case Action::Skip:
        return {a, "skip",          Names::Source,  "skipped",    {"skipped",      Always},
                {"skipped",    Always}, &T::skipped,    "tilde-name"};
    case Action::Collide:
        return {a, "collide",       Names::Earlier, "collided",   {"colliding",    Always},
                {"",           Apart},  &T::collided,   nullptr};
    case Action::Exclude:
        return {a, "excluded",      Names::Source,  "excluded",   {"excluded",     Any},
                {"excluded",   Any},    &T::excluded,   "hidden"};
    case Action::KeepBoth:
        return {a, "keep-both",     Names::Target,  "kept_both",  {"to keep both", Any},
                {"kept both",  Any},    &T::keptBoth,   nullptr};
    case Action::Unchanged:
        return {a, "unchanged",     Names::Target,  "unchanged",  {"unchanged",    Any},
                {"unchanged",  Any},    &T::unchanged,  "unchanged"};
    case Action::Identical:
        return {a, "identical",     Names::Target,  "identical",  {"identical",    Any},
                {"identical",  Any},    &T::identical,  "identical"};
    case Action::Keep:
        return {a, "keep-existing", Names::Target,  "kept",       {"kept",         Any},
                {"kept",       Any},    &T::kept,       "kept-by-rule"};
    case Action::Newer:
        return {a, "newer-target",  Names::Target,  "kept_newer", {"kept newer",   Any},
                {"kept newer", Any},    &T::newer,      "newer-target"};
    case Action::Supersede:
        return {a, "superseded",    Names::Target,  "superseded", {"superseded",   Any},
                {"superseded", Any},    &T::superseded, "superseded"};
    }
    // clang-format on
    return {}; // past the last action: no row
}

// How many actions there are: the rows before the first that is none.
constexpr size_t countRows() {
    size_t n = 0;
    while (row(static_cast<Action>(n)).word)
        ++n;
    return n;
}
constexpr size_t kRows = countRows();

template <size_t... I> constexpr std::array<Outcome, kRows> rows(std::index_sequence<I...>) {
    return {row(static_cast<Action>(I))...};
}
constexpr std::array<Outcome, kRows> kTable = rows(std::make_index_sequence<kRows>());

constexpr bool same(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Each row a count, and its own word, JSON count and count: two fates alike would read as one
// in the records, and the counts by action would each say both.
constexpr bool apart() {
    for (size_t i = 0; i < kRows; ++i) {
        if (!kTable[i].count)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (same(kTable[i].word, kTable[j].word) || same(kTable[i].named, kTable[j].named) ||
                kTable[i].count == kTable[j].count)
                return false;
    }
    return true;
}
static_assert(apart(), "an outcome without a count, or two with one word or count");

} // namespace

const Outcome& outcomeOf(PlannedCopy::Action action) {
    return kTable[static_cast<size_t>(action)];
}

const Outcome* Outcomes::begin() const {
    return kTable.data();
}

const Outcome* Outcomes::end() const {
    return kTable.data() + kTable.size();
}

const char* reasonOf(const PlannedCopy& file) {
    // An exclusion says itself whether the filter made it or a hidden folder not entered.
    if (file.action == Action::Exclude && file.leftOutBy == PlannedCopy::LeftOutBy::Filter)
        return "filter";
    return outcomeOf(file.action).reason;
}

} // namespace tandrel::cli
