#pragma once
// The warning box that lists what a join could not copy.

#include "join/command/MessageBoxes.h"
#include "join/copy/CopyFailures.h"

namespace tandrel {

// How many failures the box's text shows; the details list them all, or as many as a list holds
// and how many more there were.
inline constexpr size_t kFailuresShownInText = 10;

// The headline, the first few lines, the list as details.
Message FailureSummary(const CopyFailures& failures);

} // namespace tandrel
