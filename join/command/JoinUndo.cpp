#include "join/command/JoinUndo.h"

#include "join/copy/FileCopier.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/LeftoverSweep.h"
#include "join/copy/SameNameRule.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"

#include <algorithm>
#include <memory>
#include <set>

namespace tandrel {

namespace {

using platform::ChildInfo;
using platform::FolderHandle;
using platform::Follow;
using Kind = UndoJournal::Record::Kind;
using Action = UndoStep::Action;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

UndoReport JoinUndo::run() {
    UndoReport report;
    if (!open(report))
        return report;
    // A copy that found its name taken was not created there: it replaced what stood there.
    const auto key = [](const Record& r) {
        return r.path.generic_u8string() + "\t" + std::to_string(r.copy.device) + "\t" +
               std::to_string(r.copy.file);
    };
    std::set<std::string> replaced;
    for (const Record& r : contents_.records)
        if (r.kind == Kind::Replace)
            replaced.insert(key(r));
    for (auto r = contents_.records.rbegin(); r != contents_.records.rend(); ++r)
        if (r->kind != Kind::Placed && (r->kind != Kind::Create || !replaced.count(key(*r))))
            undo(*r, report);
    finish(report);
    return report;
}

// Finds the last run's journal and reads it whole: nothing is touched before it is known good,
// and the user's own, in folders of the user's that nobody else could have put it in.
bool JoinUndo::open(UndoReport& report) {
    const std::string dest = platform::displayText(destination_);
    std::error_code ec;
    root_ = FolderHandle::open(destination_, ec);
    if (!ec)
        undoFolder_ = root_.openChild(UndoJournal::kFolder, Follow::NoLinks, ec);
    if (ec) {
        report.error = ec == std::errc::no_such_file_or_directory
                           ? "no undo journal in " + dest + ": no run into it was undoable"
                           : "cannot open the undo journal in " + dest + ": " + ec.message();
        return false;
    }
    if (!trusted(undoFolder_, UndoJournal::kFolder, report) || !lock(report) || !findRun(report))
        return false;
    if (run_.trustFile(UndoJournal::kJournal, root_) != FolderHandle::Trust::Own) {
        report.error = "the undo journal " + keptAt(UndoJournal::kJournal) +
                       " is not the running user's own file; left alone, nothing was changed";
        return false;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(
        run_.openFile(UndoJournal::kJournal, FolderHandle::Open::ToRead, ec));
    std::string why;
    if (!file || !UndoJournal::read(file.get(), contents_, why)) {
        report.error = "the undo journal " + keptAt(UndoJournal::kJournal) + " is damaged (" +
                       (file ? why : ec.message()) + "); nothing was changed";
        return false;
    }
    report.run = runName_;
    report.started = contents_.started;
    report.sources = contents_.sources;
    report.ended = contents_.ended;
    ids_ = root_.ids();
    timeStep_ = root_.timeStep();
    changeTimes_.read(contents_.records, run_, root_);
    if (contents_.begun && contents_.destination != root_.id()) {
        report.error = "the undo journal " + keptAt(UndoJournal::kJournal) +
                       " belongs to another destination (a copy of it?); nothing was changed";
        return false;
    }
    return true;
}

// One undo or undoable run at a time: else two would each put back half of what one did.
bool JoinUndo::lock(UndoReport& report) {
    const std::string dest = platform::displayText(destination_);
    std::error_code ec;
    lock_ = platform::FolderLock::take(undoFolder_, ec);
    if (ec == platform::CopyError::Locked)
        report.error = "another undo is running in " + dest +
                       ", or an undoable run into it; nothing was changed";
    else if (ec)
        report.error = "cannot lock " + shown(UndoJournal::kFolder) + ": " + ec.message();
    else if (undoFolder_.isGone()) // the undo that held the lock removed it
        report.error = "no undo journal in " + dest + ": every undoable run into it is undone";
    return report.error.empty();
}

// The last run whose journal is not undone yet.
bool JoinUndo::findRun(UndoReport& report) {
    std::error_code ec;
    std::vector<std::string> runs;
    undoFolder_.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            if (entry.kind == platform::EntryKind::Folder && !entry.link &&
                name.rfind("run-", 0) == 0)
                runs.push_back(name);
        },
        ec);
    std::sort(runs.begin(), runs.end(), UndoJournal::runBefore);
    for (auto name = runs.rbegin(); name != runs.rend() && !earlier_.valid(); ++name) {
        std::error_code openEc;
        FolderHandle folder = undoFolder_.openChild(*name, Follow::NoLinks, openEc);
        if (openEc || folder.inspect(UndoJournal::kJournal, Follow::NoLinks, openEc).kind !=
                          ChildInfo::Kind::File)
            continue;
        if (run_.valid()) { // the run before, told what putting its copies back does to them
            if (folder.trust(root_) == FolderHandle::Trust::Own &&
                folder.trustFile(UndoJournal::kJournal, root_) == FolderHandle::Trust::Own)
                earlier_ = std::move(folder);
            break;
        }
        runName_ = *name;
        if (!trusted(folder, fs::path(UndoJournal::kFolder) / *name, report))
            return false;
        run_ = std::move(folder);
    }
    if (run_.valid())
        return true;
    // What a run killed before its journal began leaves: empty folders, which go.
    for (const std::string& name : dry() ? std::vector<std::string>() : runs)
        undoFolder_.removeFolder(name, ec);
    undoFolder_ = FolderHandle();
    if (!dry())
        root_.removeFolder(UndoJournal::kFolder, ec);
    report.error = "no undo journal in " + platform::displayText(destination_) +
                   ": every undoable run into it is undone";
    return false;
}

// Whether folder, below the destination, is the running user's own and writable by nobody else;
// else it is said, and left alone.
bool JoinUndo::trusted(const FolderHandle& folder, const fs::path& below,
                       UndoReport& report) const {
    switch (folder.trust(root_)) {
    case FolderHandle::Trust::Own:
        return true;
    case FolderHandle::Trust::Shared:
        report.error = shown(below) + ": other users may write it; left alone, nothing was changed";
        return false;
    case FolderHandle::Trust::Foreign:
        break;
    }
    report.error = shown(below) + ": it belongs to another user; left alone, nothing was changed";
    return false;
}

void JoinUndo::undo(const Record& record, UndoReport& report) {
    // The folder that holds the path, reached a name at a time, never through a link.
    std::error_code ec;
    FolderHandle below; // none yet: the destination itself
    for (const fs::path& part : record.path.parent_path()) {
        below = (below.valid() ? below : root_).openChild(part, Follow::NoLinks, ec);
        if (ec)
            break;
    }
    const FolderHandle& parent = below.valid() ? below : root_;
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory && record.kind != Kind::Replace)
            return; // gone already, with what the run put there
        tell(Action::Failed, record.path.parent_path(), "cannot reach the folder: " + ec.message(),
             report);
        return;
    }
    switch (record.kind) {
    case Kind::Folder:
        return undoFolder(parent, record, report);
    case Kind::Create:
        return undoCreate(parent, record, report);
    case Kind::Replace:
        return undoReplace(parent, record, report);
    case Kind::Making:
        return undoMaking(parent, record, report);
    case Kind::Placed:
    case Kind::Moved:
        return; // what the undo of another file heeds
    }
}

// A folder made under its hidden name, and not named yet when the run was killed: empty.
void JoinUndo::undoMaking(const FolderHandle& parent, const Record& r, UndoReport& report) {
    std::error_code ec;
    const fs::path name = r.path.filename();
    const FolderHandle made = parent.openChild(name, Follow::NoLinks, ec);
    if (ec || made.trust(root_) == FolderHandle::Trust::Foreign)
        return; // never made (or named since), or not the run's
    removeFolder(parent, r.path, ec);
    if (ec)
        tell(Action::Failed, r.path, "cannot remove the folder: " + ec.message(), report);
}

void JoinUndo::undoFolder(const FolderHandle& parent, const Record& r, UndoReport& report) {
    std::error_code ec;
    const fs::path name = r.path.filename();
    const ChildInfo there = parent.inspect(name, Follow::NoLinks, ec);
    if (there.kind != ChildInfo::Kind::Folder ||
        (there.id != r.copy && ids_ == FolderHandle::Ids::Lasting))
        return; // not the folder the run made
    removeFolder(parent, r.path, ec);
    if (ec == std::errc::directory_not_empty && !contents_.ended && !dry()) {
        // A killed run may have left a temporary file of its own in it: swept, as a run sweeps.
        std::error_code openEc;
        const FolderHandle made = parent.openChild(name, Follow::NoLinks, openEc);
        if (!openEc)
            LeftoverSweep().sweep(made);
        removeFolder(parent, r.path, ec);
    }
    if (!ec)
        tell(Action::FolderRemoved, r.path, "", report);
    else if (ec == std::errc::directory_not_empty)
        tell(Action::KeptFolder, r.path, "kept: it holds files the run did not make", report);
    else
        tell(Action::Failed, r.path, "cannot remove the folder: " + ec.message(), report);
}

bool JoinUndo::unchanged(const ChildInfo& there, const Record& r) const {
    if (ids_ == FolderHandle::Ids::Passing) // no identity, no change time that lasts
        return there.kind == ChildInfo::Kind::File && there.size == r.size &&
               SameNameRule::compareTimes(r.modified, there.modified, timeStep_) == 0;
    return there.kind == ChildInfo::Kind::File && there.size == r.size &&
           SameNameRule::compareTimes(r.modified, there.modified, timeStep_) == 0 &&
           there.id == r.copy && changeTimes_.unchanged(r, there.changed);
}

void JoinUndo::undoCreate(const FolderHandle& parent, const Record& r, UndoReport& report) {
    std::error_code ec;
    const fs::path name = r.path.filename();
    const ChildInfo there = look(parent, r.path);
    if (there.kind == ChildInfo::Kind::None)
        return; // never named so (a killed run), or removed since
    if (there.id != r.copy && ids_ == FolderHandle::Ids::Lasting && !contents_.ended &&
        !changeTimes_.placed(r))
        return; // a killed run's copy that was never named so: what is there was there
    if (!unchanged(there, r))
        return keep(r, there, "", report);
    if (dry())
        dryState_[r.path] = ChildInfo();
    else
        parent.removeFile(name, ec);
    if (ec)
        tell(Action::Failed, r.path, "cannot remove: " + ec.message(), report);
    else
        tell(Action::Removed, r.path, "", report);
}

// Where a killed run left off decides: the copy already in the file's place (the file it
// replaced then lies in the run folder), or still waiting in the run folder.
void JoinUndo::undoReplace(const FolderHandle& parent, const Record& r, UndoReport& report) {
    using Move = FolderHandle::Move;
    std::error_code ec;
    const fs::path name = r.path.filename();
    const std::string old = r.kept + FileCopier::kOldSuffix;
    const ChildInfo there = look(parent, r.path);
    const ChildInfo waiting = run_.inspect(r.kept, Follow::NoLinks, ec);
    const ChildInfo movedOut = run_.inspect(old, Follow::NoLinks, ec);
    // The copy still waiting is known by its identity, or where identities pass, by its size
    // and time.
    const bool copyWaits =
        waiting.kind != ChildInfo::Kind::None &&
        (ids_ == FolderHandle::Ids::Passing ? unchanged(waiting, r) : waiting.id == r.copy);
    const bool keptInPlace = waiting.kind != ChildInfo::Kind::None && !copyWaits;
    const std::string keptName = keptInPlace                              ? r.kept
                                 : movedOut.kind != ChildInfo::Kind::None ? old
                                                                          : std::string();
    if (copyWaits && !dry())
        run_.removeFile(r.kept, ec); // the copy never took the file's place
    if (keptName.empty())
        return; // the file was never moved: it is in its place still
    if (there.kind != ChildInfo::Kind::None && !unchanged(there, r))
        return keep(r, there, " (the file it replaced is kept at " + keptAt(keptName) + ")",
                    report);
    if (run_.trustFile(keptName, root_) != FolderHandle::Trust::Own) {
        // Nothing of another user's is put in place.
        return tell(Action::Refused, r.path,
                    "not put back: the file kept at " + keptAt(keptName) +
                        " is not the running user's own",
                    report);
    }
    if (dry())
        dryState_[r.path] = run_.inspect(keptName, Follow::NoLinks, ec);
    else
        run_.move(keptName, parent, name,
                  there.kind == ChildInfo::Kind::None ? Move::NoReplace : Move::Replace, ec);
    if (ec)
        return tell(Action::Failed, r.path,
                    "cannot put the file back from " + keptAt(keptName) + ": " + ec.message(),
                    report);
    tell(Action::Restored, r.path, "", report);
    tellEarlier(parent, r);
}

// The file put back may be a copy of the run before, whose change time moving it out and back
// has changed: that run's undo is told, from the change time the file had when this run found
// it, so that it still knows the copy for its own; so is this undo, the copy its own.
void JoinUndo::tellEarlier(const FolderHandle& parent, const Record& r) {
    const std::int64_t before = changeTimes_.before(r);
    const ChildInfo back = look(parent, r.path); // a dry undo's: as it lies kept
    if (before == 0 || back.kind != ChildInfo::Kind::File || back.changed == 0)
        return;
    Record moved;
    moved.kind = Kind::Moved;
    moved.path = r.path;
    moved.copy = back.id;
    moved.before = before;
    moved.changed = back.changed;
    const FolderHandle none; // a dry undo tells nobody
    changeTimes_.tell(dry() ? none : earlier_, runName_, moved);
}

// Removes the empty folder below the destination, its name in parent; a dry undo removes
// nothing and finds whether the folder would be empty once what it would remove is gone
// (directory_not_empty when not).
void JoinUndo::removeFolder(const FolderHandle& parent, const fs::path& below,
                            std::error_code& ec) {
    if (!dry())
        return parent.removeFolder(below.filename(), ec);
    bool empty = true;
    const FolderHandle folder = parent.openChild(below.filename(), Follow::NoLinks, ec);
    if (!ec)
        folder.list(
            [&](const platform::FolderEntry& e) {
                empty &= look(folder, below / e.name).kind == ChildInfo::Kind::None;
            },
            ec);
    if (!ec && !empty)
        ec = std::make_error_code(std::errc::directory_not_empty);
    if (!ec)
        dryState_[below] = ChildInfo();
}

// What stands at below (its name in parent) now, or for a dry undo, once it has done what it
// would do so far.
ChildInfo JoinUndo::look(const FolderHandle& parent, const fs::path& below) const {
    const auto told = dryState_.find(below);
    if (told != dryState_.end())
        return told->second;
    std::error_code ec;
    return parent.inspect(below.filename(), Follow::NoLinks, ec);
}

// A file of the run's that stays where it is, said with why: another file stands there now (a
// later run's, or moved there by hand), or the run's own was changed since.
void JoinUndo::keep(const Record& r, const ChildInfo& there, const std::string& more,
                    UndoReport& report) {
    const bool replaced = there.kind != ChildInfo::Kind::File ||
                          (there.id != r.copy && ids_ == FolderHandle::Ids::Lasting);
    tell(Action::Kept, r.path,
         (replaced ? "replaced since the run; kept" : "changed since the run; kept") + more,
         report);
}

// A run undone whole leaves nothing of its journal. One undone in part keeps its journal and
// what the journal names: the next undo takes it up again, and says again what it keeps, until
// the user has moved each kept file away (the next undo then puts back what it replaced).
void JoinUndo::finish(UndoReport& report) {
    std::error_code ec;
    if (dry() || !report.problems.empty())
        return;
    UndoChangeTimes::removeMoves(run_);
    run_.removeFile(UndoJournal::kJournal, ec);
    run_ = FolderHandle();
    undoFolder_.removeFolder(runName_, ec);
    if (ec)
        tell(Action::Failed, fs::path(UndoJournal::kFolder) / runName_,
             "cannot remove: " + ec.message(), report);
    undoFolder_ = FolderHandle();
    root_.removeFolder(UndoJournal::kFolder, ec); // only when no other run's journal is there
}

// Counts a step and tells it; a step not done is a problem, said with its path.
void JoinUndo::tell(UndoStep::Action action, const fs::path& below, const std::string& why,
                    UndoReport& report) {
    switch (action) {
    case Action::Removed:
        ++report.removed;
        break;
    case Action::Restored:
        ++report.restored;
        break;
    case Action::FolderRemoved:
        ++report.folders;
        break;
    case Action::Kept:
        ++report.kept;
        break;
    case Action::KeptFolder:
        ++report.keptFolders;
        break;
    case Action::Refused:
        ++report.refused;
        break;
    case Action::Failed:
        break;
    }
    if (!why.empty())
        report.problems.push_back(shown(below) + ": " + why);
    if (!events_)
        return;
    JoinEvent event;
    event.type = JoinEvent::Type::Undone;
    event.undo = {action, below, why};
    events_->event(event);
}

std::string JoinUndo::shown(const fs::path& below) const {
    return platform::displayText(withFinalSeparator(destination_) / below);
}

std::string JoinUndo::keptAt(const std::string& name) const {
    return shown(fs::path(UndoJournal::kFolder) / runName_ / name);
}

} // namespace tandrel
