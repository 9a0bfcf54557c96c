#pragma once
// Undoes a destination's last undoable run (tandrel-join --undo DEST), from the journal the run
// kept, whether the run ended or was killed: the files it created go if unchanged since, the files
// it replaced come back, and the folders it made go if empty. A file changed or replaced since
// the run is kept and said, and the journal kept with it: the next undo takes the run up again.
// Everything is reached through folder handles, links never followed. With no journal, a
// damaged one or one of another destination, nothing is touched; nor when the undo folder, the
// run folder or the journal is not the running user's own, or another undo (or an undoable run)
// holds the undo folder's lock. A dry undo (-n) finds and counts the same, and touches nothing.

#include "join/command/JoinEvent.h"
#include "join/command/UndoChangeTimes.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/UndoJournal.h"
#include "join/platform/FolderLock.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

struct UndoReport {
    std::string error;                 // why nothing was touched; empty when the undo ran
    std::vector<std::string> problems; // what could not be undone, each naming its path
    std::uint64_t removed = 0;         // files the run created, removed
    std::uint64_t restored = 0;        // files the run replaced, back in their places
    std::uint64_t folders = 0;         // folders the run made, removed
    std::uint64_t kept = 0;            // files changed or replaced since the run, kept
    std::uint64_t keptFolders = 0;     // folders the run made, kept: they hold others' files
    std::uint64_t refused = 0; // files the run replaced, kept as another user's: not put back
    // The run undone, as its journal tells it.
    std::string run;                  // its run folder's name
    std::int64_t started = 0;         // ns since 1970 UTC; 0 when its journal does not say
    std::vector<std::string> sources; // as it was given them
    bool ended = false;               // else it was killed (or is still at work)
};

class JoinUndo {
public:
    // Each step is told to events too, when given.
    explicit JoinUndo(fs::path destination, RunKind run = RunKind::Real,
                      JoinEvents* events = nullptr)
        : destination_(std::move(destination)), kind_(run), events_(events) {}
    UndoReport run();

private:
    using Record = UndoJournal::Record;
    bool open(UndoReport& report);
    bool lock(UndoReport& report);
    bool findRun(UndoReport& report);
    bool trusted(const platform::FolderHandle& folder, const fs::path& below,
                 UndoReport& report) const;
    void undo(const Record& record, UndoReport& report);
    void undoFolder(const platform::FolderHandle& parent, const Record& r, UndoReport& report);
    void undoCreate(const platform::FolderHandle& parent, const Record& r, UndoReport& report);
    void undoReplace(const platform::FolderHandle& parent, const Record& r, UndoReport& report);
    void undoMaking(const platform::FolderHandle& parent, const Record& r, UndoReport& report);
    bool unchanged(const platform::ChildInfo& there, const Record& r) const;
    void keep(const Record& r, const platform::ChildInfo& there, const std::string& more,
              UndoReport& report);
    std::string shown(const fs::path& below) const;
    std::string keptAt(const std::string& name) const;
    platform::ChildInfo look(const platform::FolderHandle& parent, const fs::path& below) const;
    void removeFolder(const platform::FolderHandle& parent, const fs::path& below,
                      std::error_code& ec);
    void finish(UndoReport& report);
    void tell(UndoStep::Action action, const fs::path& below, const std::string& why,
              UndoReport& report);
    void tellEarlier(const platform::FolderHandle& parent, const Record& r);
    bool dry() const { return kind_ == RunKind::Dry; }

    fs::path destination_;
    const RunKind kind_; // Dry: nothing touched
    JoinEvents* events_;
    // A dry undo's: what would stand below the destination where it has removed or put back.
    std::map<fs::path, platform::ChildInfo> dryState_;
    platform::FolderHandle root_;
    platform::FolderHandle undoFolder_;
    platform::FolderLock lock_; // of undoFolder_, held to the end
    platform::FolderHandle run_;
    platform::FolderHandle earlier_; // the run folder before run_'s, the user's own; or none
    std::string runName_;
    UndoChangeTimes changeTimes_;
    UndoJournal::Contents contents_;
    platform::FolderHandle::Ids ids_ = platform::FolderHandle::Ids::Lasting;
    std::int64_t timeStep_ = 1; // of the times the destination keeps
};

} // namespace tandrel
