/*
 * Lists and forgets the run folders kept in a destination's undo folder. openUndoFolder opens the
 * destination and its undo folder and checks that the undo folder is the user's own; runNames
 * gives the run folders oldest first. list reads each run's journal into counts. forget holds the
 * undo folder's lock while it removes the oldest run folder or every one, whole, and then the undo
 * folder itself; a dry forget only counts them.
 */
#include "join/command/UndoRuns.h"

#include "join/copy/FolderPaths.h"
#include "join/copy/TreeRemoval.h"
#include "join/platform/PendingCopy.h"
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

// Closes a journal opened with openFile when its unique_ptr goes out of scope, on every return
// path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Shared means other users may write it; any other untrusted answer is said as another user's.
std::string untrusted(FolderHandle::Trust trust) {
    return trust == FolderHandle::Trust::Shared ? "other users may write it; left alone"
                                                : "it belongs to another user; left alone";
}

// Every regular file in folder, its size as the folder's handle tells it, links not followed.
std::uint64_t bytesIn(const FolderHandle& folder) {
    // Only the folder's own entries are looked at, so files in its subfolders add nothing; a
    // failed inspect or list leaves files uncounted.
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

// A run that cannot be read still appears, carrying its own error, so the other runs are still
// listed.
KeptRuns UndoRuns::list() const {
    KeptRuns kept;
    FolderHandle root, undoFolder;
    if (!openUndoFolder(root, undoFolder, kept))
        return kept;
    for (const std::string& name : runNames(undoFolder, kept))
        kept.runs.push_back(read(root, undoFolder, name));
    return kept;
}

KeptRuns UndoRuns::forget(Forget which, RunKind kind) const {
    KeptRuns kept;
    FolderHandle root, undoFolder;
    if (!openUndoFolder(root, undoFolder, kept))
        return kept;
    std::error_code ec;
    // Never from under an undo, or an undoable run still writing into its run folder.
    const platform::FolderLock lock = platform::FolderLock::take(undoFolder, ec);
    if (ec == platform::CopyError::Locked)
        kept.error = "another undo is running in " + platform::displayText(destination_) +
                     ", or an undoable run into it; nothing was changed";
    else if (ec)
        kept.error = "cannot lock " + shown(UndoJournal::kFolder) + ": " + ec.message();
    if (ec || undoFolder.isGone()) // an undo that held the lock removed it
        return kept;
    std::vector<std::string> names = runNames(undoFolder, kept);
    // A listing failure stops here, before any run is touched.
    if (!kept.error.empty())
        return kept;
    // Oldest keeps only the first name, which sorting made the oldest; with no runs, min keeps the
    // list empty.
    names.resize(which == Forget::Oldest ? std::min<size_t>(names.size(), 1) : names.size());
    for (const std::string& name : names) {
        KeptRun run;
        run.name = name;
        const fs::path below = fs::path(UndoJournal::kFolder) / name;
        const FolderHandle folder = undoFolder.openChild(name, Follow::NoLinks, ec);
        // A failed open counts as Foreign, so the check below refuses it; the message then gives
        // the open error.
        const auto trust = ec ? FolderHandle::Trust::Foreign : folder.trust(root);
        if (ec || trust != FolderHandle::Trust::Own) {
            kept.error = shown(below) + ": " + (ec ? ec.message() : untrusted(trust));
            // Stops at the first refused run; runs already removed stay in kept.runs.
            return kept;
        }
        run.bytes = bytesIn(folder);
        TreeRemoval removal;
        removal.whole = kind == RunKind::Dry; // a dry one finds it whole, and removes nothing
        if (kind != RunKind::Dry)
            removal = removeTree(undoFolder, name, folder.id());
        // When a part belongs to another user, the error names that part below the undo folder.
        if (!removal.whole) {
            kept.error = "cannot remove " + shown(below) + " whole" +
                         (removal.foreign.empty()
                              ? std::string()
                              : ": " + shown(fs::path(UndoJournal::kFolder) / removal.foreign) +
                                    " belongs to another user");
            return kept;
        }
        kept.runs.push_back(run);
    }
    if (kind != RunKind::Dry)
        root.removeFolder(UndoJournal::kFolder, ec); // only once no run is kept there
    return kept;
}

// The undo folder, when there is one and it is the user's own: false with kept.error set when it
// cannot be trusted or opened, and with no error when there is none.
bool UndoRuns::openUndoFolder(FolderHandle& root, FolderHandle& undoFolder, KeptRuns& kept) const {
    std::error_code ec;
    root = FolderHandle::open(destination_, ec);
    if (ec) {
        kept.error = "cannot open " + platform::displayText(destination_) + ": " + ec.message();
        return false;
    }
    undoFolder = root.openChild(UndoJournal::kFolder, Follow::NoLinks, ec);
    // No undo folder means no kept runs: false with no error.
    if (ec == std::errc::no_such_file_or_directory)
        return false;
    if (ec) {
        kept.error = "cannot open " + shown(UndoJournal::kFolder) + ": " + ec.message();
        return false;
    }
    if (const auto trust = undoFolder.trust(root); trust != FolderHandle::Trust::Own) {
        kept.error = shown(UndoJournal::kFolder) + ": " + untrusted(trust);
        return false;
    }
    return true;
}

// The run folders, oldest first.
std::vector<std::string> UndoRuns::runNames(const FolderHandle& undoFolder, KeptRuns& kept) const {
    std::error_code ec;
    std::vector<std::string> names;
    undoFolder.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            // Only real folders named with the run- prefix count; links and files are skipped.
            if (entry.kind == platform::EntryKind::Folder && !entry.link &&
                name.rfind("run-", 0) == 0)
                names.push_back(name);
        },
        ec);
    if (ec)
        kept.error = "cannot list " + shown(UndoJournal::kFolder) + ": " + ec.message();
    std::sort(names.begin(), names.end(), UndoJournal::runBefore);
    // On a listing error the names found so far are dropped, so callers see none.
    return ec ? std::vector<std::string>() : names;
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
    // The journal is read only when it is the user's own file.
    if (folder.trustFile(UndoJournal::kJournal, root) != FolderHandle::Trust::Own) {
        run.error = shown(below / UndoJournal::kJournal) + ": not the running user's own file";
        return run;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(
        folder.openFile(UndoJournal::kJournal, FolderHandle::Open::ToRead, ec));
    UndoJournal::Contents contents;
    std::string why;
    if (!file || !UndoJournal::read(file.get(), contents, why)) {
        // why holds the reader's reason; when the open itself failed, the open's error is said
        // instead.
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
    // Joins the destination, with a final separator, to the path below it, in the form the user
    // sees.
    return platform::displayText(withFinalSeparator(destination_) / below);
}

} // namespace tandrel
