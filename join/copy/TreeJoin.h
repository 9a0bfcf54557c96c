#pragma once
// The walk and copy of one entry of a join: the one driver behind folders mode, files-only mode
// and "Add All Subfolders". It walks level by level (a folder's direct subfolders in the order
// the file system lists them, then theirs), copies each folder's files as it lists them, and
// reports every failure in the order a single thread would have met it.
//
// Links: a link to a folder inside the entry's own tree is not followed, since that folder has
// its own place in the walk; a link to a folder outside it is followed, and each folder is
// entered at most once per entry; a link back to a folder that holds it is refused.

#include "join/copy/CopyFailures.h"
#include "join/copy/CopyPipeline.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/FilterWalk.h"
#include "join/copy/FlatCopies.h"
#include "join/copy/FolderIdSet.h"
#include "join/copy/FolderTree.h"
#include "join/copy/JoinPolicy.h"
#include "join/copy/LaterPaths.h"
#include "join/copy/LeftoverSweep.h"
#include "join/copy/NameFilter.h"
#include "join/copy/NameSet.h"
#include "join/copy/StagingFolders.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tandrel {

// One walk: its layout, the run's policies (whole, outliving the walk and its copies), and who
// hears of each file.
struct JoinOptions {
    using Layout = tandrel::Layout;
    Layout layout = Layout::Mirror;
    const JoinPolicy& policy = JoinPolicy::defaults();
    FileEvents* events = nullptr; // told of each file; with none, files are only counted
    // Own: folders mode's target is a staged folder, whose copies are made under their names.
    platform::Naming naming = platform::Naming::Pending;
};

// What the entries of one run share.
struct RunState {
    CopyPipeline* pipeline = nullptr;
    LeftoverSweep* sweep = nullptr;
    std::function<void()> pump; // lets the window's events run
    std::uint64_t order = 0;    // a single thread's order of copies and failures
    JoinTally tally; // what the walk counts itself: skipped, colliding and looked-at files
    std::uint64_t linksNotFollowed = 0; // links to folders inside their own entry
    std::uint64_t foldersMetAgain = 0;  // files-only mode: second ways to a folder walked once
    FolderIdSet made; // the folders this run made: the only ones it fills without a look
    UndoJournal* journal = nullptr; // an undoable run's: every folder and file it makes
    // Files-only mode where the later file wins under a same-name rule: by each name (filed by
    // the destination's rule), the last entry that holds a file of it; and the entry at work.
    std::unordered_map<fs::path::string_type, size_t> lastEntry;
    size_t entry = 0;
    LaterPaths laterPaths; // folders mode, alike: by path below entries of one folder name
    fs::path destination;  // as the user named it: the journal's paths lie below it
    // Files-only mode: each target name copied to so far, filed by the destination's rule (so
    // README and readme are one on FAT); in a dry run, with the source that went there last.
    NameSet names;
    std::vector<bool> namesCopied; // by name: a copy to it was made (a later one collides)
    std::unordered_map<fs::path::string_type, fs::path> plannedNames;
    std::unordered_set<fs::path::string_type> plannedTargets; // folders mode's, in a dry run
    // Under a same-name rule, in a dry run: each target the run would have written, by its path
    // (filed by the destination's rule), with the source that would be there.
    struct PlannedFile {
        CopyJob::Handle folder; // the source's
        fs::path name;
        platform::ChildInfo look;
    };
    std::unordered_map<fs::path::string_type, PlannedFile> plannedFiles;
};

// A new folder has its source's permission bits less the umask (mask), as a copy without kept
// modes has them, and always the owner's write and search bits so that the copy can fill it. It
// keeps a sticky bit (a shared folder stays safe to share), never a set-ID bit.
unsigned folderMode(unsigned sourceMode, unsigned mask);

// Makes the folder name in parent with mode, as a folder the run takes for its own: one the run
// made before (the same second) comes back as the new one only when another swapped it in. An
// undoable run makes it under a hidden name, said in its journal, and names it once the journal
// holds its identity (below: its path below the destination): a kill at any instant leaves
// nothing the journal does not name. Invalid with ec set when it cannot (file_exists: something
// has the name).
platform::FolderHandle makeNewFolder(RunState& run, const platform::FolderHandle& parent,
                                     const fs::path& name, const fs::path& below, unsigned mode,
                                     std::error_code& ec);
// Whether ec says that a folder just made was replaced by another user or another folder.
bool isReplacedFolder(const std::error_code& ec);

// The identities of folder and of every folder above it, physically (links resolved).
FolderIdSet folderAndAncestors(const platform::FolderHandle& folder);

// How an unreadable folder is reported; the system's reason follows.
inline constexpr char kCannotReadFolder[] = "cannot read folder: ";

class TreeJoin {
public:
    TreeJoin(JoinOptions options, RunState& run, CopyFailures& failures);
    ~TreeJoin();
    TreeJoin(const TreeJoin&) = delete;
    TreeJoin& operator=(const TreeJoin&) = delete;

    // A folder to walk from; it is protected from the sweep.
    void addRoot(const fs::path& path, platform::FolderHandle folder);
    // Walks every root and hands their files to the copies: into target's tree (Mirror; target
    // may be missing in a dry run) or into target itself (Flat). Never enters stopAt.
    void run(const fs::path& targetPath, platform::FolderHandle target, const FolderIdSet* stopAt);
    // Waits for the copies and files their failures, running idle meanwhile.
    void finish(const std::function<void()>& idle);

    const FolderTree& walked() const { return sources_; }

private:
    using Index = FolderTree::Index;
    using Handle = CopyJob::Handle;
    using Kind = CopyFailures::Kind;

    bool is(JoinOptions::Layout layout) const { return options_.layout == layout; }
    // Whether the walk follows folders mode's tree: its own, or the walk of its paths alone.
    bool mirrors() const { return is(Layout::Mirror) || is(Layout::Paths); }
    // A walk of the names alone copies and makes nothing, whatever the run.
    bool dry() const {
        return options_.policy.run == RunKind::Dry || is(Layout::Names) || is(Layout::Paths);
    }
    // Whether file events carry paths: a dry run's always do (its names decide collisions).
    bool named() const {
        return dry() || (options_.events && options_.events->fileNames() == FileNames::Told);
    }
    void visit(Index i);
    void exclude(Index i, const fs::path& name, PlannedCopy::LeftOutBy by);
    bool filteredOut(Index i, const fs::path& name, NameFilter::Kind kind) const;
    void addSource(Index parent, const fs::path& name, const platform::FileId& id);
    Handle targetOf(Index i, std::error_code& ec);
    void enter(Index i, const platform::FolderHandle& from, const Handle& to,
               const platform::FolderEntry& entry);
    bool staysInside(Index i, const platform::FolderHandle& from, const fs::path& name,
                     const platform::FileId& id) const;
    bool holds(Index i, const platform::FileId& id) const;
    bool leadsIntoTarget(const platform::FolderHandle& from, const fs::path& name) const;
    void addFolder(Index i, const Handle& to, const fs::path& name,
                   const platform::ChildInfo& source);
    void setHeldModes();
    void copyFile(Index i, const Handle& from, const Handle& to, const platform::FolderEntry& file);
    void planFile(Index i, const Handle& from, const Handle& to, const fs::path& name,
                  const fs::path& source, const fs::path& target);
    void planByRule(Index i, const Handle& from, const Handle& to, const fs::path& name);
    void planLastOfEachName();
    void stageOntoAShare();
    bool takenByLaterEntry(const fs::path& name) const;
    void startLaterFolders(const fs::path& name);
    bool supersededLater(Index i, const fs::path& name) const;
    void supersede(const fs::path& source, const fs::path& target);
    void planned(const PlannedCopy& copy) const;
    void reportEnded();
    void fileFailed(const CopyOutcome& outcome);
    void sendFailures();
    void stopSendingFailures();
    void fail(Kind kind, const fs::path& path, const std::string& reason,
              const fs::path& target = {}, std::error_code code = {});
    void failFile(const fs::path& source, const std::string& reason, const fs::path& target = {},
                  std::error_code code = {});
    FlatCopies::Handed handedFlat();
    fs::path sourcePath(Index i, const fs::path& name) const;
    fs::path targetFolderPath(Index i) const;
    fs::path targetBelow(Index i) const;

    const JoinOptions options_;
    RunState& run_;
    CopyFailures& failures_;
    const unsigned mask_;
    platform::NameCase nameCase_ = platform::NameCase::Exact; // the target's file system's rule
    std::int64_t timeStep_ = 1; // of the times the target's file system keeps
    const FolderIdSet* stopAt_ = nullptr;
    FolderTree sources_{platform::Follow::Links};
    FolderTree targets_{platform::Follow::NoLinks}; // Mirror: node i copies source node i
    std::optional<FilterWalk> filterWalk_;          // by source node, with a filter
    std::vector<bool> missing_; // Mirror, by node: a dry run's target folder not there yet
    Handle target_;             // Flat: the destination
    std::optional<StagingFolders> staging_; // Flat onto a share: where copies are written
    bool sendingFailures_ = false;   // the pipeline's failures come to fileFailed as they end
    std::optional<FlatCopies> flat_; // Flat, in a real run: the copies, once per name
    fs::path targetPath_;            // Flat: the destination as the user named it
    FolderIdSet met_;
    std::uint64_t folderOrder_ = 0; // Flat: folder failures come before the files' failures
    // Flat, in a dry run where the later file wins under a same-name rule: the entry's files,
    // planned once the walk knows the last of each name.
    std::vector<std::pair<Index, fs::path>> lastWins_;
    // Mirror where a later entry of the folder's name may supersede files, and Paths: by source
    // node, its folder in run_.laterPaths (LaterPaths::kNone where no later entry has it).
    std::vector<LaterPaths::Id> laterFolders_;
    // Mirror: the folders made with their owner's read bit, and the modes they get at the end.
    std::vector<std::pair<Index, unsigned>> heldModes_;
};

} // namespace tandrel
