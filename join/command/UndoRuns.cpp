#include "join/command/UndoRuns.h"

#include "join/copy/FolderPaths.h"
#include "join/platform/Platform.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

namespace tandrel {

namespace {

using platform::ChildInfo;
using platform::FolderHandle;
using platform::Follow;
using Kind = UndoJournal::Record::Kind;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string untrusted(FolderHandle::Trust trust) {
    return trust == FolderHandle::Trust::Shared ? "other users may write it; left alone"
                                                : "it belongs to another user; left alone";
}

// Every regular file in folder, its size as the folder's handle tells it, links not followed.
std::uint64_t bytesIn(const FolderHandle& folder) {
    std::uint64_t bytes = 0;
    std::error_code ec;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            std::error_code inspectEc;
            const ChildInfo info = folder.inspect(entry.name, Follow::NoLinks, inspectEc);
            if (!inspectEc && info.kind == ChildInfo::Kind::File)
                bytes += info.size;
        },
        ec);
    return bytes;
}

} // namespace

KeptRuns UndoRuns::list() const {
    KeptRuns kept;
    const std::string dest = platform::displayText(destination_);
    std::error_code ec;
    const FolderHandle root = FolderHandle::open(destination_, ec);
    if (ec) {
        kept.error = "cannot open " + dest + ": " + ec.message();
        return kept;
    }
    const FolderHandle undoFolder = root.openChild(UndoJournal::kFolder, Follow::NoLinks, ec);
    if (ec == std::errc::no_such_file_or_directory)
        return kept;
    if (ec) {
        kept.error = "cannot open " + shown(UndoJournal::kFolder) + ": " + ec.message();
        return kept;
    }
    if (const auto trust = undoFolder.trust(root); trust != FolderHandle::Trust::Own) {
        kept.error = shown(UndoJournal::kFolder) + ": " + untrusted(trust);
        return kept;
    }
    std::vector<std::string> names;
    undoFolder.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            if (entry.kind == platform::EntryKind::Folder && !entry.link &&
                name.rfind("run-", 0) == 0)
                names.push_back(name);
        },
        ec);
    if (ec) {
        kept.error = "cannot list " + shown(UndoJournal::kFolder) + ": " + ec.message();
        return kept;
    }
    std::sort(names.begin(), names.end(), UndoJournal::runBefore);
    for (const std::string& name : names)
        kept.runs.push_back(read(root, undoFolder, name));
    return kept;
}

KeptRun UndoRuns::read(const FolderHandle& root, const FolderHandle& undoFolder,
                       const std::string& name) const {
    KeptRun run;
    run.name = name;
    std::error_code ec;
    const FolderHandle folder = undoFolder.openChild(name, Follow::NoLinks, ec);
    const fs::path below = fs::path(UndoJournal::kFolder) / name;
    if (ec) {
        run.error = shown(below) + ": " + ec.message();
        return run;
    }
    if (const auto trust = folder.trust(root); trust != FolderHandle::Trust::Own) {
        run.error = shown(below) + ": " + untrusted(trust);
        return run;
    }
    run.bytes = bytesIn(folder);
    if (folder.inspect(UndoJournal::kJournal, Follow::NoLinks, ec).kind == ChildInfo::Kind::None)
        return run; // a run killed before its journal began: nothing to undo
    if (folder.trustFile(UndoJournal::kJournal, root) != FolderHandle::Trust::Own) {
        run.error = shown(below / UndoJournal::kJournal) + ": not the running user's own file";
        return run;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(
        folder.openFile(UndoJournal::kJournal, FolderHandle::Open::ToRead, ec));
    UndoJournal::Contents contents;
    std::string why;
    if (!file || !UndoJournal::read(file.get(), contents, why)) {
        run.error = shown(below / UndoJournal::kJournal) + ": damaged (" +
                    (file ? why : ec.message()) + ")";
        return run;
    }
    run.started = contents.started;
    run.sources = contents.sources;
    run.ended = contents.ended;
    // A copy that found its name taken replaced what stood there: counted once, as replaced.
    const auto key = [](const UndoJournal::Record& r) {
        return std::make_tuple(r.path, r.copy.device, r.copy.file);
    };
    std::set<decltype(key(contents.records.front()))> replaced;
    for (const UndoJournal::Record& r : contents.records)
        if (r.kind == Kind::Replace && replaced.insert(key(r)).second)
            ++run.replaced;
    for (const UndoJournal::Record& r : contents.records)
        if (r.kind == Kind::Create && !replaced.count(key(r)))
            ++run.created;
    return run;
}

std::string UndoRuns::shown(const fs::path& below) const {
    return platform::displayText(withFinalSeparator(destination_) / below);
}

} // namespace tandrel
