#include "cli/Validate.h"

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

} // namespace

std::string validate(const Options& o) {
    if (std::string error = everyRequest(o); !error.empty())
        return error;
    if (o.help || o.version)
        return {};
    if (!o.undo.empty() &&
        (!o.sources.empty() || !o.lists.empty() || !o.lists0.empty() || o.undoable))
        return "--undo undoes the last undoable run into a folder: give it no sources";
    if (o.undo.empty() && o.destination.empty())
        return "no destination folder: give one with --dest DIR";
    return {};
}

} // namespace tandrel::cli
