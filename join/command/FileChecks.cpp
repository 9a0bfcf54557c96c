/*
 * Answers two checks on a path through std::filesystem, using error codes instead of exceptions.
 */
#include "join/command/FileChecks.h"

#include <system_error>

namespace tandrel {

namespace fs = std::filesystem;

bool IsBadFileName(const fs::path& path) {
    std::error_code ec;
    // A path whose existence cannot be determined counts as bad, just as an empty or missing one
    // does.
    return path.empty() || !fs::exists(path, ec) || ec;
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    (void)fs::last_write_time(path, ec);
    return !path.empty() && !ec;
}

} // namespace tandrel
