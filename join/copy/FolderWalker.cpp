#include "join/copy/FolderWalker.h"

#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

namespace tandrel {

namespace {

bool isMissing(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

void pump(const WalkHooks& hooks) {
    if (hooks.processEvents)
        hooks.processEvents();
}

void unreadable(const WalkHooks& hooks, const fs::path& folder, const std::error_code& ec) {
    if (hooks.onUnreadable)
        hooks.onUnreadable(folder, ec.message());
}

// Adds the direct, visible subfolders of folder i that the walk has not met before.
void addLevel(FolderTree& tree, FolderTree::Index i, FolderIdSet& met, const WalkHooks& hooks) {
    std::error_code ec;
    const FolderTree::Handle handle = tree.open(i, ec);
    if (ec)
        return unreadable(hooks, tree.path(i), ec);
    const platform::FolderHandle& folder = *handle;
    std::vector<std::pair<fs::path, platform::FileId>> found;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            pump(hooks);
            if (entry.hidden || entry.kind != platform::EntryKind::Folder)
                return;
            std::error_code lookEc;
            const platform::ChildInfo info = folder.inspect(entry.name, true, lookEc);
            if (lookEc || info.kind != platform::ChildInfo::Kind::Folder)
                return;
            if (hooks.stopAt && hooks.stopAt->count(info.id)) {
                if (hooks.onStopped)
                    hooks.onStopped(withFinalSeparator(tree.path(i)) / entry.name);
                return;
            }
            if (met.insert(info.id).second)
                found.emplace_back(entry.name, info.id);
        },
        ec);
    pump(hooks);
    for (auto& [name, id] : found)
        tree.add(i, name, id);
    if (ec)
        unreadable(hooks, tree.path(i), ec);
}

std::string unreadableReport(const std::vector<std::string>& lines) {
    const size_t shown = 5;
    std::string text =
        std::to_string(lines.size()) +
        (lines.size() == 1 ? " folder could not be read:" : " folders could not be read:");
    for (size_t i = 0; i < lines.size() && i < shown; ++i)
        text += "\r\n" + lines[i];
    if (lines.size() > shown)
        text += "\r\n... and " + std::to_string(lines.size() - shown) + " more";
    return text;
}

} // namespace

void WalkSubfolders(FolderTree& tree, const WalkHooks& hooks) {
    FolderIdSet met;
    for (FolderTree::Index i = 0; i < tree.size(); ++i)
        met.insert(tree.id(i));
    // Breadth first: the tree grows at its end while its folders are listed in order.
    for (FolderTree::Index i = 0; i < tree.size(); ++i)
        addLevel(tree, i, met, hooks);
}

void AddSubfolders(FolderList& list, const WalkHooks& hooks) {
    std::vector<std::string> problems;
    WalkHooks own = hooks;
    if (!own.onUnreadable)
        own.onUnreadable = [&](const fs::path& folder, const std::string& reason) {
            problems.push_back(platform::displayText(folder) + ": " + reason);
        };
    FolderTree tree(true);
    for (const fs::path& folder : list) {
        std::error_code ec;
        platform::FolderHandle handle = platform::FolderHandle::open(folder, ec);
        if (!ec)
            tree.addRoot(folder, std::move(handle));
        else if (!isMissing(ec))
            own.onUnreadable(folder, ec.message());
    }
    WalkSubfolders(tree, own);
    list.reserve(list.size() + tree.size());
    for (FolderTree::Index i = 0; i < tree.size(); ++i) {
        if (tree.parent(i) == FolderTree::kNoParent)
            continue;
        pump(hooks);
        list.emplace_back(tree.pathText(i, true));
    }
    if (!problems.empty())
        throw JoinError(unreadableReport(problems));
}

std::vector<fs::path> ListFiles(const platform::FolderHandle& folder, const std::string& pattern,
                                std::error_code& ec) {
    std::vector<fs::path> names;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            if (entry.kind != platform::EntryKind::Folder && MatchesPattern(entry.name, pattern))
                names.push_back(entry.name);
        },
        ec);
    return names;
}

std::vector<fs::path> ListFiles(const fs::path& folder, const std::string& pattern) {
    std::error_code ec;
    const platform::FolderHandle handle = platform::FolderHandle::open(folder, ec);
    std::vector<fs::path> names;
    if (!ec)
        names = ListFiles(handle, pattern, ec);
    if (ec && !isMissing(ec))
        throw fs::filesystem_error("cannot list files", folder, ec);
    return names;
}

namespace {

bool globMatch(const char* name, const char* pattern) {
    // Iterative wildcard match with one back-tracking point for the last "*".
    const char* starPattern = nullptr;
    const char* starName = nullptr;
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
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

bool MatchesPattern(const fs::path& name, const std::string& pattern) {
    if (pattern == "*" || pattern == "*.*")
        return true;
    return globMatch(platform::displayText(name).c_str(), pattern.c_str());
}

} // namespace tandrel
