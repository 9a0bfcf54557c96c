/*
 * Copies a file by writing it under a temporary name in the target's folder and then giving it the
 * target's name. An existing target is examined only when publishing finds one. Each folder is
 * swept once per copier for temporary files of processes that are no longer alive, unless
 * noteNewFolder marked it as made by this run. Temporary names carry the process id and a
 * per-copier counter, which is how the sweep tells whose leftovers they are.
 */
#include "join/FileCopier.h"

#include "join/PendingCopy.h"
#include "join/Platform.h"

#include <cctype>
#include <stdexcept>

namespace tandrel {

namespace {

std::string describe(const std::error_code& ec) {
    if (ec == std::errc::not_supported)
        return "not a regular file";
    return ec.message();
}

bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

bool fail(std::string* reason, const std::string& why) {
    if (reason)
        *reason = why;
    return false;
}

} // namespace

FileCopier::FileCopier(std::function<void()> processEvents)
    : processEvents_(std::move(processEvents)) {}

bool FileCopier::copy(const fs::path& source, const fs::path& target, bool failIfExists,
                      std::string* reason) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    removeStaleTemps(folder);
    platform::PendingCopy pending;
    std::error_code ec;
    // Up to 100 names are tried. Only file_exists moves on to the next counter value; any other
    // result ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        pending.create(source, folder, tempName(), processEvents_, ec);
        if (ec != std::errc::file_exists)
            break; // else a leftover of a process that had our number before us
    }
    // If all 100 names were taken, ec is still file_exists here, and the copy fails.
    if (ec)
        return fail(reason, describe(ec));
    // A new name is the common case and costs one step; a file already there is looked at
    // first (never opened), then replaced in one step.
    pending.publish(target, ec);
    // The target is checked only when publishing finds a file there; a refusal ends the copy
    // before replace is tried.
    if (ec == std::errc::file_exists) {
        std::string why;
        if (!checkTarget(source, target, failIfExists, why))
            return fail(reason, why);
        pending.replace(target, ec);
    }
    return ec ? fail(reason, describe(ec)) : true;
}

bool FileCopier::checkTarget(const fs::path& source, const fs::path& target, bool failIfExists,
                             std::string& reason) const {
    std::error_code ec;
    platform::FileId targetId;
    platform::FileId sourceId;
    // The first check that applies sets reason. failIfExists refuses without looking, a target
    // whose id cannot be read is replaced, and then come the same-file, folder and read-only
    // checks.
    if (failIfExists)
        reason = "the target file exists";
    else if (!platform::fileId(target, targetId, ec))
        return true; // a link to nothing: replaced like a file
    else if (platform::fileId(source, sourceId, ec) && sourceId == targetId)
        reason = "source and destination are the same file";
    else if (fs::is_directory(target, ec))
        reason = "a folder of that name stands in the target's place";
    else if (!platform::isWritable(target))
        reason = "the target file is read-only";
    return reason.empty();
}

void FileCopier::noteNewFolder(const fs::path& folder) {
    visited_.insert(folder.native());
}

void FileCopier::removeStaleTemps(const fs::path& folder) {
    // insert returns false for a folder already swept or noted, so each folder is listed at most
    // once per copier. Listing errors are ignored.
    if (!visited_.insert(folder.native()).second)
        return;
    std::error_code ec;
    platform::listFolder(
        folder,
        [&](const platform::FolderEntry& entry) {
            long pid = 0;
            // Only files that parse as temporary names and whose process is not alive are removed,
            // so a copy still being written by a live process is left.
            if (entry.kind == platform::EntryKind::File &&
                isTempName(platform::displayText(entry.name), &pid) &&
                !platform::processIsAlive(pid)) {
                std::error_code ignored;
                fs::remove(folder / entry.name, ignored);
            }
        },
        ec);
}

fs::path FileCopier::tempName() {
    // The process id is read once and shared by all copiers. For example, pid 4120 with counter 3
    // gives ".tandrel-4120-3.part".
    static const std::string pid = std::to_string(platform::currentProcessId());
    return kTempPrefix + pid + "-" + std::to_string(++counter_) + kTempSuffix;
}

bool FileCopier::isTempName(const std::string& name, long* pid) {
    const std::string prefix = kTempPrefix;
    const std::string suffix = kTempSuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return false;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    // Both sides of the first dash must be non-empty runs of digits: "12-3" passes, while "12-"
    // and "12-3-4" fail.
    if (dash == std::string::npos || !allDigits(middle.substr(0, dash)) ||
        !allDigits(middle.substr(dash + 1)))
        return false;
    // A pid too large for long makes stol throw, and the name counts as not temporary. With pid
    // null, the digits are never converted.
    try {
        if (pid)
            *pid = std::stol(middle.substr(0, dash));
    } catch (const std::out_of_range&) {
        return false;
    }
    return true;
}

bool CopyOneFile(const fs::path& source, const fs::path& target, bool failIfExists) {
    FileCopier copier;
    return copier.copy(source, target, failIfExists);
}

} // namespace tandrel
