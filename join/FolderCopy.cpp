/*
 * Copies a source folder into destination under its last folder name, walking the tree with a
 * stack of jobs that each pair a source folder with its target. Each job makes its target folder
 * first, so a folder that cannot be made skips its whole subtree. Files go through the shared
 * FileCopier. Failures are counted instead of raised, and only the first is kept for the single
 * JoinError at the end.
 */
#include "join/FolderCopy.h"

#include "join/FileCopier.h"
#include "join/FolderIdentity.h"
#include "join/FolderPaths.h"
#include "join/JoinError.h"
#include "join/Platform.h"

#include <vector>

namespace tandrel {

namespace {

struct Failures {
    size_t count = 0;
    std::string first;

    void add(const fs::path& path, const std::string& reason) {
        // count++ == 0 holds only on the first call, so first keeps the earliest failure and later
        // ones only raise the count.
        if (count++ == 0)
            first = platform::displayText(path) + ": " + reason;
    }
};

struct Job {
    fs::path from;
    fs::path to;
};

// Makes sure target exists as a folder; notes it for the copier when this run made it.
bool ensureFolder(const fs::path& target, FileCopier& copier, Failures& failures) {
    std::error_code ec;
    // create_directory returns false without an error when the name is already taken. is_directory
    // then separates an existing folder, which is merged into, from anything else, which fails as
    // not_a_directory.
    if (fs::create_directory(target, ec)) {
        copier.noteNewFolder(target);
        return true;
    }
    if (!ec && !fs::is_directory(target, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        failures.add(target, "cannot create folder: " + ec.message());
    return !ec;
}

fs::path sourceFolderName(const fs::path& source) {
    std::error_code ec;
    // This runs before refuseCopyIntoItself and before any folder is made, so a missing source
    // fails with nothing created.
    if (source.empty() || !fs::is_directory(source, ec))
        throw JoinError("Path not found: " + platform::displayText(source));
    fs::path name = lastFolderName(source);
    if (name.empty())
        throw JoinError("cannot copy the root of a drive as a folder of its own name: " +
                        platform::displayText(source));
    return name;
}

void refuseCopyIntoItself(const fs::path& source, const fs::path& destination,
                          const fs::path& target) {
    std::error_code ec;
    // The second test catches a target that already exists and resolves into source, which the
    // destination test alone would not see.
    if (isSameOrInside(destination, source) ||
        (fs::exists(target, ec) && isSameOrInside(target, source)))
        throw JoinError("cannot copy a folder into itself");
}

} // namespace

void CopyFolder(const fs::path& source, const fs::path& destination, bool overwrite,
                FileCopier& copier, const std::function<void()>& processEvents) {
    const fs::path target = destination / sourceFolderName(source);
    refuseCopyIntoItself(source, destination, target);
    Failures failures;
    std::vector<Job> jobs{{source, target}};
    while (!jobs.empty()) {
        const Job job = std::move(jobs.back());
        jobs.pop_back();
        if (!ensureFolder(job.to, copier, failures))
            continue;
        std::error_code ec;
        platform::listFolder(
            job.from,
            [&](const platform::FolderEntry& entry) {
                const fs::path from = job.from / entry.name;
                if (entry.kind == platform::EntryKind::Folder) {
                    // A linked folder that leads back to an ancestor is skipped so the walk ends.
                    // Jobs are popped from the back, so the copy goes depth first.
                    if (!(entry.link && isLinkToAncestor(from)))
                        jobs.push_back({from, job.to / entry.name});
                    return;
                }
                std::string reason;
                if (!copier.copy(from, job.to / entry.name, !overwrite, &reason))
                    failures.add(from, reason);
                if (processEvents)
                    processEvents();
            },
            ec);
        if (ec)
            failures.add(job.from, "cannot read folder: " + ec.message());
    }
    if (failures.count > 0)
        throw JoinError(std::to_string(failures.count) +
                        (failures.count == 1 ? " file" : " files") +
                        " could not be copied; the first: " + failures.first);
}

} // namespace tandrel
