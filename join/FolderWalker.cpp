/*
 * Walks folder trees breadth first and lists files, both through platform::listFolder, calling the
 * processEvents hook as entries go by. AddSubfolders gathers every level into a separate list and
 * appends it only at the end, so an error raised during the walk leaves the caller's list
 * untouched. Folder paths it finds end in the separator. MatchesPattern applies a wildcard matcher
 * to a name's display text.
 */
#include "join/FolderWalker.h"

#include "join/FolderIdentity.h"
#include "join/FolderPaths.h"
#include "join/Platform.h"

namespace tandrel {

namespace {

bool isMissing(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

void pump(const WalkHooks& hooks) {
    if (hooks.processEvents)
        hooks.processEvents();
}

// Appends the direct, visible subfolders of folder to found. A folder of the caller's own list
// that does not exist has none, without any message.
void addLevel(const fs::path& folder, bool callersOwn, FolderList& found, const WalkHooks& hooks) {
    const fs::path base = withFinalSeparator(folder);
    std::error_code ec;
    platform::listFolder(
        folder,
        [&](const platform::FolderEntry& entry) {
            pump(hooks);
            if (entry.hidden || entry.kind != platform::EntryKind::Folder)
                return;
            fs::path sub = base / entry.name;
            if (entry.link && isLinkToAncestor(sub))
                return;
            sub += fs::path::preferred_separator;
            found.push_back(std::move(sub));
        },
        ec);
    pump(hooks);
    // A missing folder is passed over silently only when it is one of the caller's own. A
    // subfolder that vanishes during the walk goes to onUnreadable, or is raised when there is no
    // such hook.
    if (!ec || (callersOwn && isMissing(ec)))
        return;
    if (!hooks.onUnreadable)
        throw fs::filesystem_error("cannot list folder", folder, ec);
    hooks.onUnreadable(folder, ec.message());
}

} // namespace

void AddSubfolders(FolderList& list, const WalkHooks& hooks) {
    FolderList found;
    for (const fs::path& folder : list)
        addLevel(folder, true, found, hooks);
    // Breadth first: each pass lists the level that the previous pass found.
    for (size_t levelStart = 0; levelStart < found.size();) {
        // levelEnd is fixed before the pass, so folders appended during it wait for the next pass.
        // For example, a list A with subfolders B and C gives B and C, and then the children of B
        // and of C.
        const size_t levelEnd = found.size();
        for (size_t i = levelStart; i < levelEnd; ++i) {
            const fs::path folder = found[i]; // found grows while this folder is listed
            addLevel(folder, false, found, hooks);
        }
        levelStart = levelEnd;
    }
    list.reserve(list.size() + found.size());
    for (fs::path& folder : found) {
        pump(hooks);
        list.push_back(std::move(folder));
    }
}

std::vector<fs::path> ListFiles(const fs::path& folder, const std::string& pattern) {
    std::vector<fs::path> names;
    std::error_code ec;
    platform::listFolder(
        folder,
        [&](const platform::FolderEntry& entry) {
            // Every entry that is not of Folder kind is a candidate for the pattern, whatever
            // other kind it has.
            if (entry.kind != platform::EntryKind::Folder && MatchesPattern(entry.name, pattern))
                names.push_back(entry.name);
        },
        ec);
    if (ec && !isMissing(ec))
        throw fs::filesystem_error("cannot list files", folder, ec);
    return names;
}

namespace {

bool globMatch(const char* name, const char* pattern) {
    // Iterative wildcard match with one back-tracking point for the last "*".
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    // On a mismatch after a "*", the star takes one more name character and the pattern restarts
    // after it. For "abbc" against "a*c", the star first takes nothing, then "b", then "bb", and
    // then c matches.
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty remainder, so "ab*" matches "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

bool MatchesPattern(const fs::path& name, const std::string& pattern) {
    // This check comes before globMatch, where "*.*" would require a dot; here it also matches
    // "README".
    if (pattern == "*" || pattern == "*.*")
        return true;
    return globMatch(platform::displayText(name).c_str(), pattern.c_str());
}

} // namespace tandrel
