#include "cli/Validate.h"

#include <iterator>
#include <utility>

namespace tandrel::cli {

namespace {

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
    if (o.undoList.size() > 1 || (!o.undoList.empty() && !o.destination.empty()))
        return "--undo-list takes one destination folder, and no --dest";
    if (!o.undo.empty() && !o.undoList.empty())
        return together("undo", "undo-list");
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

// --undo undoes a run, --undo-list lists the runs kept: what would shape a join means nothing
// beside either.
std::string undoRequest(const Options& o) {
    const std::string asked = o.undo.empty() ? "undo-list" : "undo";
    if (!o.sources.empty())
        return o.undo.empty() ? "--undo-list lists the runs a folder keeps: give it no sources"
                              : "--undo undoes the last undoable run into a folder: give it no "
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
    return o.undo.empty() && o.undoList.empty() ? joinRequest(o) : undoRequest(o);
}

} // namespace tandrel::cli
