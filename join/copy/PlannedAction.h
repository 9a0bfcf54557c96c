#pragma once
// Each fate a file can have in a join, as the walk and the copies tell it. A new one is one
// value here and its row in tandrel-join's table (cli/Outcome.cpp); the build names every other
// switch that needs a case.

#include "join/copy/CopyPlan.h"

namespace tandrel {

enum class PlannedCopy::Action : std::uint8_t {
    Copy,    // to a name that holds no file yet
    Replace, // over a file that is there already
    Skip,    // files-only mode: a name that begins with "~"
    Collide, // files-only mode: over a file that this run copied there before
    Exclude, // left out: a hidden folder files-only mode does not enter, or by a filter
    // The same-name rules of tandrel-join, never the window's:
    KeepBoth,  // to the next free name, target, since the source's own is taken
    Unchanged, // not copied: the file at target equals it already (size and time, or content)
    Identical, // not copied: the file at target holds its content already
    Keep,      // not copied: the file at target stays, by the rule
    Newer,     // not copied: the file at target is newer than it and stays (-u)
    Supersede, // files-only mode: not copied, a later file of its name takes the name
};

} // namespace tandrel
