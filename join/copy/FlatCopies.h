#pragma once
// The copies of one entry in files-only mode, where many files may share a name (README,
// index.html): each target name is written once, with the file that a copy of every file in
// turn would have left there, the last of that name. Should that copy fail, the one before it is
// copied instead, and so on. The files not copied still count, and fail, as they would have:
// each is looked at (never opened), so the report and the counts are those of a copy of every
// file in turn.
//
// Under a same-name rule of tandrel-join it is otherwise. Where the later file wins (replace),
// the last of a name is still the only one copied, and the rule compares it with the target (an
// unchanged target stays); the earlier ones are superseded, not looked at. Every other rule may
// keep an earlier file, so every file is handed on, and the copies of a name decide in turn.

#include "join/copy/CopyPipeline.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/FolderTree.h"
#include "join/copy/NameSet.h"
#include "join/copy/StagingFolders.h"

#include <unordered_map>
#include <vector>

namespace tandrel {

class FlatCopies {
public:
    using Handed = std::function<void(FolderTree::Index, const fs::path&)>;
    // A file not copied, since a later one of its name took its place: the replacement a copy
    // of every file in turn would have made, with its size; or, under a same-name rule, a file
    // superseded (Supersede, no size).
    using LookedAt =
        std::function<void(FolderTree::Index, const fs::path&, std::uint64_t, PlannedCopy::Action)>;

    // names: every target name of the run so far, shared by its entries; copiedNames, by name,
    // whether a copy to it was made in the run (one made later replaced it: a collision). The
    // run's policy outlives the copies.
    FlatCopies(const JoinPolicy& policy, FolderTree& sources, CopyPipeline& pipeline,
               JoinTally& tally, NameSet& names, std::vector<bool>& copiedNames);

    // Where the copies go, how its folder tells names apart and the step of the times it keeps,
    // and the order of the first file.
    void start(CopyJob::Handle target, platform::NameCase nameCase, std::int64_t timeStep,
               std::uint64_t firstOrder);
    // An undoable run's journal: each copy writes what it makes and what it replaces there.
    void record(UndoJournal* journal) { journal_ = journal; }
    // Stages where the copies are written before they take their names; none: in the target.
    void stageIn(const StagingFolders* stages) { stages_ = stages; }
    // Names that a later entry's file takes: their files here are superseded, never copied.
    void supersede(std::function<bool(const fs::path&)> takenLater) {
        takenLater_ = std::move(takenLater);
    }
    // The next file of folder, in the order a single thread would copy them, whose place in the
    // run's order follows the one before.
    void add(FolderTree::Index folder, const platform::FolderEntry& file);
    // Hands the last file of each name to the copies; handed hears of every file, in order, as
    // though each were copied.
    void submit(const Handed& handed, const std::function<void()>& pump);
    // Where every failure that a copy of every file in turn would have had goes, as it is met.
    using Failed = std::function<void(const CopyOutcome&)>;
    void reportTo(Failed report) { report_ = std::move(report); }
    // A copy handed on that failed (the pipeline's failures come here, in any order): reported,
    // and the file before it of its name is copied instead at settle().
    void failed(const CopyOutcome& outcome);
    // Waits for the copies, copies the file before each failed one where it has one, until
    // every name holds what a copy of every file in turn would have left; the counts become
    // that copy's too, and lookedAt hears of each file that counts as copied without a copy.
    void settle(const std::function<void()>& idle, const LookedAt& lookedAt);

    // Whether a same-name rule decides each copy in turn (every file is handed on): a copy may
    // then write a free name or nothing, and only one that wrote its own name can be collided
    // with. The copies' outcomes tell which: gather hands each copy ended so far to ended().
    bool decidesInTurn() const { return lastOfName_ == LastOfName::EveryFileInTurn; }
    void gatherOutcomes(std::function<void()> gather) { gather_ = std::move(gather); }
    void ended(const CopyOutcome& made);

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // 16 bytes a file: a million files cost 16 MB here, and their names once in the name set.
    struct File {
        NameSet::Id name;
        FolderTree::Index folder;
        std::uint32_t before; // the file of the same name before this one, or kNone
        Listed listed;
        bool tried;
    };

    fs::path nameOf(size_t i) const;
    bool submitted(size_t i, const std::function<void()>& pump);
    CopyOutcome outcomeOf(size_t i) const;
    bool account(size_t i, const LookedAt& lookedAt);
    void countInTurn(const std::vector<bool>& copied);

    const JoinPolicy& policy_;
    const LastOfName lastOfName_;
    FolderTree& sources_;
    CopyPipeline& pipeline_;
    JoinTally& tally_;
    NameSet& names_;
    std::vector<bool>& copiedNames_;
    std::uint64_t metadataLostBefore_ = 0;
    CopyJob::Handle target_;
    platform::NameCase nameCase_ = platform::NameCase::Exact;
    std::int64_t timeStep_ = 1;
    UndoJournal* journal_ = nullptr;
    const StagingFolders* stages_ = nullptr;
    std::function<bool(const fs::path&)> takenLater_;
    std::uint64_t firstOrder_ = 0;
    std::vector<File> files_;
    std::vector<std::uint32_t> last_; // by name: its last file in this entry, or kNone
    // Files whose name is written otherwise than the one the set keeps (README beside readme).
    std::unordered_map<size_t, fs::path> spelled_;
    Failed report_;
    // By file, whether its copy failed; the files failed since settle() last looked. Failures
    // themselves are not kept: a million of them cost a bit and four bytes each here.
    std::vector<bool> failed_;
    std::vector<std::uint32_t> justFailed_;
    std::function<void()> gather_;
    std::vector<bool> notWritten_; // decided in turn: by file, kept out or written to a free name
};

} // namespace tandrel
