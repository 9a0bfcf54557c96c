#include "join/copy/FileCopier.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"

#include <atomic>
#include <cctype>
#include <initializer_list>
#include <stdexcept>

namespace tandrel {

namespace {

using Failure = FileCopier::Failure;
using Blame = Failure::Blame;

bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

bool fail(Failure* failure, Blame blame, const std::string& why, std::error_code code = {}) {
    if (failure)
        *failure = {blame, why, code};
    return false;
}

bool isOneOf(const std::error_code& ec, std::initializer_list<std::errc> codes) {
    for (std::errc code : codes)
        if (ec == code)
            return true;
    return false;
}

// A copy that the target folder refused: the folder is blamed only when a look at the folder
// itself says it cannot be written; otherwise the failure is the file's, named for what it is.
bool failOnTarget(Failure* failure, const platform::FolderHandle& folder, const fs::path& name,
                  const std::error_code& ec, bool naming) {
    if (isOneOf(ec, {std::errc::permission_denied, std::errc::read_only_file_system,
                     std::errc::operation_not_permitted}) &&
        !folder.writable())
        return fail(failure, Blame::TargetFolder, ec.message(), ec);
    std::string why = ec.message();
    if (ec == std::errc::file_too_large)
        why = "the file is too large for the destination";
    else if (naming && ec == std::errc::operation_not_permitted && folder.isImmutable(name))
        why = "the target is append-only or immutable";
    else if (naming && isOneOf(ec, {std::errc::invalid_argument, std::errc::illegal_byte_sequence,
                                    std::errc::operation_not_permitted}))
        why = "the name is not allowed on the destination";
    return fail(failure, Blame::Target, why, ec);
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

} // namespace

FileCopier::FileCopier(std::function<void()> processEvents)
    : processEvents_(std::move(processEvents)) {}

bool FileCopier::copy(const platform::FolderHandle& sourceFolder, const fs::path& sourceName,
                      const platform::FolderHandle& targetFolder, const fs::path& targetName,
                      bool failIfExists, Failure* failure, bool listedAsPlainFile, Done* done) {
    platform::PendingCopy pending;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pending.create(sourceFolder, sourceName, targetFolder, tempName(), processEvents_, ec,
                       listedAsPlainFile);
        if (ec != std::errc::file_exists)
            break; // else a leftover of a process that had our number before us
    }
    if (ec && pending.targetSide())
        return failOnTarget(failure, targetFolder, targetName, ec, false);
    if (ec)
        return fail(failure, Blame::Source, ec.message(), ec);
    // A new name is the common case and costs one step; what is there already is looked at
    // first (never opened, never followed), then replaced in one step.
    const std::uint64_t bytes = pending.sourceSize();
    const std::error_code metadataLost = pending.metadataLost();
    pending.publish(targetName, ec);
    bool replaced = false;
    if (ec == std::errc::file_exists) {
        Failure why;
        if (!checkTarget(pending.sourceId(), targetFolder, targetName, failIfExists, why))
            return fail(failure, why.blame, why.reason);
        pending.replace(targetName, ec);
        replaced = true;
    }
    if (ec)
        return failOnTarget(failure, targetFolder, targetName, ec, true);
    if (done)
        *done = {replaced, bytes, metadataLost};
    return true;
}

bool FileCopier::copy(const fs::path& source, const fs::path& target, bool failIfExists,
                      std::string* reason) {
    std::error_code ec;
    const platform::FolderHandle from = platform::FolderHandle::open(folderOf(source), ec);
    if (ec || !source.has_filename()) {
        if (reason)
            *reason = ec ? ec.message() : "not a file";
        return false;
    }
    const platform::FolderHandle to = platform::FolderHandle::open(folderOf(target), ec);
    if (ec || !target.has_filename()) {
        if (reason)
            *reason = ec ? ec.message() : "not a file";
        return false;
    }
    sweep(to);
    Failure failure;
    const bool ok = copy(from, source.filename(), to, target.filename(), failIfExists, &failure);
    if (!ok && reason)
        *reason = failure.reason;
    return ok;
}

bool FileCopier::checkTarget(const platform::FileId& sourceId, const platform::FolderHandle& folder,
                             const fs::path& name, bool failIfExists, Failure& failure) const {
    std::error_code ec;
    const platform::ChildInfo there = folder.inspect(name, false, ec);
    failure.blame = Blame::Target;
    if (failIfExists)
        failure.reason = "the target file exists";
    else if (there.kind == platform::ChildInfo::Kind::Link)
        return true; // the link itself is replaced, never what it leads to
    else if (there.kind == platform::ChildInfo::Kind::File && there.id == sourceId)
        failure.reason = "source and destination are the same file";
    else if (there.kind == platform::ChildInfo::Kind::Folder)
        failure.reason = "a folder of that name stands in the target's place";
    else if (there.kind == platform::ChildInfo::Kind::Other)
        failure.reason = "something that is not a file stands in the target's place";
    else if (there.kind == platform::ChildInfo::Kind::File && folder.isImmutable(name))
        failure.reason = "the target is append-only or immutable";
    else if (there.kind == platform::ChildInfo::Kind::File && !folder.mayWrite(name))
        failure.reason = "the target file is read-only";
    return failure.reason.empty();
}

void FileCopier::protectSources(FolderIdSet entries) {
    sources_ = std::move(entries);
    inside_.clear();
}

// Whether folder is an entry's folder or lies below one, physically; each folder on the way up
// is remembered, so a tree costs one look per folder.
bool FileCopier::insideASource(const platform::FolderHandle& folder) {
    std::vector<platform::FileId> chain;
    platform::FolderHandle up;
    const platform::FolderHandle* at = &folder;
    bool inside = false;
    for (;;) {
        const platform::FileId id = at->id();
        if (sources_.count(id)) {
            inside = true;
            break;
        }
        if (const auto known = inside_.find(id); known != inside_.end()) {
            inside = known->second;
            break;
        }
        chain.push_back(id);
        std::error_code ec;
        platform::FolderHandle parent = at->openParent(ec);
        if (ec || parent.id() == id)
            break; // the root: no entry holds the folder
        up = std::move(parent);
        at = &up;
    }
    for (const platform::FileId& id : chain)
        inside_[id] = inside;
    return inside;
}

void FileCopier::sweep(const platform::FolderHandle& folder) {
    if (protected_.count(folder.id()) || !swept_.insert(folder.id()).second ||
        insideASource(folder))
        return;
    std::error_code ec;
    std::vector<fs::path> stale;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            long pid = 0;
            if (!isTempName(platform::displayText(entry.name), &pid))
                return;
            const auto writer = folder.writerOf(entry.name);
            if (writer == platform::FolderHandle::Writer::Gone ||
                (writer == platform::FolderHandle::Writer::Unknown &&
                 !platform::processIsAlive(pid)))
                stale.push_back(entry.name);
        },
        ec);
    for (const fs::path& name : stale) {
        // Only a regular file of that exact name, never what a link there leads to.
        std::error_code ignored;
        if (folder.inspect(name, false, ignored).kind == platform::ChildInfo::Kind::File)
            folder.removeFile(name, ignored);
    }
}

fs::path FileCopier::tempName() {
    static const std::string pid = std::to_string(platform::currentProcessId());
    static std::atomic<unsigned long> counter{0};
    return kTempPrefix + pid + "-" + std::to_string(++counter) + kTempSuffix;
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
    if (dash == std::string::npos || !allDigits(middle.substr(0, dash)) ||
        !allDigits(middle.substr(dash + 1)))
        return false;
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
