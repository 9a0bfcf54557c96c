#include "cli/Validate.h"

#include <iterator>
#include <utility>

namespace tandrel::cli {

namespace {

// What acts on the runs a destination keeps, and joins nothing: each takes the folder.
constexpr std::pair<std::vector<std::string> Options::*, const char*> kUndoRequests[] = {
    {&Options::undo, "undo"},
    {&Options::undoList, "undo-list"},
    {&Options::undoForget, "undo-forget"},
    {&Options::undoForgetAll, "undo-forget-all"},
};

// The one of them asked for, or nullptr for a join.
const char* undoAsked(const Options& o) {
    for (const auto& [field, name] : kUndoRequests)
        if (!(o.*field).empty())
            return name;
    return nullptr;
}

std::string together(const char* first, const char* second) {
    return std::string("--") + first + " and --" + second + " cannot be given together";
}

// What may be given once only, and what contradicts itself whatever the run.
std::string everyRequest(const Options& o) {
    if (o.destination.size() > 1)
        return "one destination folder only: --dest was given " +
               std::to_string(o.destination.size()) + " times";
    if (o.quiet && o.verbose)
        return together("quiet", "verbose");
    if (o.undo.size() > 1 || (!o.undo.empty() && !o.destination.empty()))
        return "--undo takes one destination folder, and no --dest";
    const char* asked = nullptr;
    for (const auto& [field, name] : kUndoRequests) {
        const std::vector<std::string>& given = o.*field;
        if (given.size() > 1 || (!given.empty() && !o.destination.empty()))
            return std::string("--") + name + " takes one destination folder, and no --dest";
        if (!given.empty() && asked)
            return together(asked, name);
        asked = given.empty() ? asked : name;
    }
    if (o.json && o.null)
        return together("json", "null");
    if (o.sameName.size() > 1)
        return "one same-name rule only: --same-name was given " +
               std::to_string(o.sameName.size()) + " times";
    if (!o.sameName.empty() && !sameNameRule(o.sameName.back()))
        return "unknown same-name rule '" + o.sameName.back() +
               "': give replace, keep-both, keep-first, newer or larger";
    return {};
}

// --undo undoes a run, --undo-list lists the runs kept, --undo-forget drops them: what would
// shape a join means nothing beside any.
std::string undoRequest(const Options& o) {
    const std::string asked = undoAsked(o);
    if (!o.sources.empty())
        return asked == "undo" ? "--undo undoes the last undoable run into a folder: give it no "
                                 "sources"
                               : "--" + asked +
                                     " acts on the runs a folder keeps: give it no "
                                     "sources";
    for (const OptionRow& option : optionTable())
        if (option.undo == WithUndo::Refuses && option.given(o) && asked != option.name)
            return "--" + asked + " takes no --" + option.name;
    return {};
}

std::string joinRequest(const Options& o) {
    if (o.destination.empty())
        return "no destination folder: give one with --dest DIR";
    // -u, --skip-unchanged and --checksum each say which target is left alone, and which
    // replaced: -u keeps a newer one that --skip-unchanged replaces, and --checksum replaces one
    // of equal size and time that the other two keep. (Each goes with any --same-name rule.)
    constexpr std::pair<bool Options::*, const char*> kChecks[] = {
        {&Options::update, "update"},
        {&Options::skipUnchanged, "skip-unchanged"},
        {&Options::checksum, "checksum"},
    };
    for (size_t i = 0; i < std::size(kChecks); ++i)
        for (size_t j = i + 1; j < std::size(kChecks); ++j)
            if (o.*kChecks[i].first && o.*kChecks[j].first)
                return together(kChecks[i].second, kChecks[j].second);
    if (o.hidden && !o.filesOnly)
        return "--hidden is for files-only mode: folders mode copies hidden folders always";
    return {};
}

} // namespace

std::string validate(const Options& o) {
    if (std::string error = everyRequest(o); !error.empty())
        return error;
    if (o.help || o.version)
        return {};
    return undoAsked(o) ? undoRequest(o) : joinRequest(o);
}

} // namespace tandrel::cli
