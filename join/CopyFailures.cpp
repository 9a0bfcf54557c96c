/*
 * Collects the files that could not be copied, each path only once, and turns them into one
 * warning box: a count line, the first kShownInText failures in the text, and every failure in the
 * details.
 */
#include "join/CopyFailures.h"

#include "join/Maker.h"
#include "join/Platform.h"

namespace tandrel {

void CopyFailures::add(const fs::path& path, const std::string& reason) {
    // The set keeps the first reason recorded for a path, and any later failure of the same path
    // is dropped.
    if (seen_.insert(path).second)
        failures_.push_back({path, reason});
}

Message CopyFailures::summary() const {
    const size_t n = failures_.size();
    Message box;
    box.title = maker::kProgramTitle;
    box.style = BoxStyle::Exclamation;
    box.text = std::to_string(n) + (n == 1 ? " file" : " files") + " could not be copied:";
    for (size_t i = 0; i < n; ++i) {
        const std::string line =
            platform::displayText(failures_[i].path) + ": " + failures_[i].reason;
        if (i < kShownInText)
            box.text += "\r\n" + line;
        // The details hold all n lines joined by CRLF. With 12 failures, the text shows 10 and
        // ends with "... and 2 more".
        box.details += (i ? "\r\n" : "") + line;
    }
    if (n > kShownInText)
        box.text += "\r\n... and " + std::to_string(n - kShownInText) + " more (see the details).";
    return box;
}

} // namespace tandrel
