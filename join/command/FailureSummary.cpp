/*
 * Builds the warning box that follows a join: the headline, up to kFailuresShownInText failure
 * lines, a count of the rest, and the full list behind the details.
 */
#include "join/command/FailureSummary.h"

#include "join/command/About.h"

namespace tandrel {

Message FailureSummary(const CopyFailures& failures) {
    const size_t listed = failures.size();
    // The count includes lines that are not in the list. For example, 25 listed and 3 unlisted
    // show 10 lines and then "... and 18 more".
    const size_t n = listed + failures.unlistedLines();
    Message box;
    box.title = about::kProgramTitle;
    box.style = BoxStyle::Exclamation;
    box.text = failures.headline() + ":";
    for (size_t i = 0; i < listed && i < kFailuresShownInText; ++i)
        box.text += "\r\n" + CopyFailures::line(failures.all()[i]);
    if (n > kFailuresShownInText)
        box.text +=
            "\r\n... and " + std::to_string(n - kFailuresShownInText) + " more (see the details).";
    box.details = failures.details();
    // The box points to failures and does not copy them, so failures must outlive the box.
    box.failures = &failures;
    return box;
}

} // namespace tandrel
