/*
 * Lists every subfolder of the given folders by running a TreeJoin in FoldersOnly layout over them
 * as roots. The tree's non-root nodes are then appended in index order, each with a final
 * separator. Folders that cannot be read either go to onUnreadable or are gathered, and thrown as
 * one JoinError after everything readable has been appended.
 */
#include "join/copy/FolderWalker.h"

#include "join/copy/JoinError.h"
#include "join/copy/TreeJoin.h"

#include <cstring>

namespace tandrel {

namespace {

bool isMissing(const std::error_code& ec) {
    // A listed folder that is gone, or is not a folder, is skipped without a message.
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

std::string unreadableReport(const std::vector<std::string>& lines) {
    // With 7 problems, the report reads "7 folders could not be read:", then five lines, then "...
    // and 2 more".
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

void AddSubfolders(FolderList& list, const WalkHooks& hooks) {
    std::vector<std::string> problems;
    const auto unreadable = [&](const fs::path& folder, const std::string& reason) {
        if (hooks.onUnreadable)
            hooks.onUnreadable(folder, reason);
        else
            problems.push_back(platform::displayText(folder) + ": " + reason);
    };
    RunState run;
    run.pump = hooks.processEvents;
    CopyFailures failures;
    // The walk's failures are collected in failures and read only after finish.
    TreeJoin walk({JoinOptions::Layout::FoldersOnly}, run, failures);
    for (const fs::path& folder : list) {
        std::error_code ec;
        platform::FolderHandle handle = platform::FolderHandle::open(folder, ec);
        if (!ec)
            walk.addRoot(folder, std::move(handle));
        else if (!isMissing(ec))
            unreadable(folder, ec.message());
    }
    walk.run({}, {}, nullptr);
    walk.finish({});
    for (const CopyFailures::Line& failed : failures.all())
        unreadable(failed.path, failed.code ? failed.code.message() : failed.reason);
    const FolderTree& tree = walk.walked();
    list.reserve(list.size() + tree.size());
    // Roots are skipped because they are already in the list.
    for (FolderTree::Index i = 0; i < tree.size(); ++i) {
        if (tree.parent(i) == FolderTree::kNoParent)
            continue;
        if (hooks.processEvents)
            hooks.processEvents();
        list.emplace_back(tree.pathText(i, true));
    }
    if (!problems.empty())
        throw JoinError(unreadableReport(problems));
}

} // namespace tandrel
