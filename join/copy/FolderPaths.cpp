/*
 * Helpers for folder paths: creating a path level by level, adding or removing one final
 * separator, and finding the last folder name. MakeFolderPath builds its path up from the root,
 * creating only the levels that are missing. lastFolderName resolves "." and ".." on the absolute
 * path before taking the name.
 */
#include "join/copy/FolderPaths.h"

#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

namespace tandrel {

void MakeFolderPath(const fs::path& path) {
    // The root is only the starting point and is never created.
    fs::path built = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        if (part.empty())
            continue; // the empty name after a final separator
        built /= part;
        std::error_code ec;
        if (fs::is_directory(built, ec))
            continue;
        // Since is_directory failed just above, a false result with no error means something other
        // than a folder holds that name.
        if (!fs::create_directory(built, ec) && !ec)
            ec = std::make_error_code(std::errc::file_exists); // a file stands in its place
        if (ec)
            throw fs::filesystem_error("cannot create folder", built, ec);
    }
}

bool endsInSeparator(const fs::path& path) {
    const auto& text = path.native();
    // Both separators are checked, because Windows also accepts '/' besides its preferred '\'.
    return !text.empty() && (text.back() == fs::path::preferred_separator || text.back() == '/');
}

fs::path withFinalSeparator(const fs::path& folder) {
    if (folder.empty() || endsInSeparator(folder))
        return folder;
    fs::path out = folder;
    out += fs::path::preferred_separator;
    return out;
}

fs::path dropFinalSeparator(const fs::path& path) {
    auto text = path.native();
    if (endsInSeparator(path))
        text.pop_back();
    return fs::path(text);
}

fs::path lastFolderName(const fs::path& path) {
    if (!path.has_relative_path())
        return {}; // "/", "D:", "D:\" and the empty path name no folder of their own
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // If the path cannot be made absolute, the path as given is normalized instead.
    const fs::path normal = (ec ? path : absolute).lexically_normal();
    fs::path name = normal.filename();
    // A normalized path ending in a separator has an empty filename: "/a/b/.." normalizes to
    // "/a/", whose parent_path "/a" gives "a".
    if (name.empty() && normal.has_relative_path())
        name = normal.parent_path().filename(); // "/a/x/" names x
    return name;
}

} // namespace tandrel
