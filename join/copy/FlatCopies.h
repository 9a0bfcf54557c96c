#pragma once
// The copies of one entry in files-only mode, where many files may share a name (README,
// index.html): each target name is written once, with the file that a copy of every file in
// turn would have left there, the last of that name. Should that copy fail, the one before it is
// copied instead, and so on. The files not copied still count, and fail, as they would have:
// each is looked at (never opened), so the report and the counts are those of a copy of every
// file in turn.

#include "join/copy/CopyPipeline.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/FolderTree.h"

#include <unordered_map>
#include <vector>

namespace tandrel {

class FlatCopies {
public:
    using Handed = std::function<void(FolderTree::Index, const fs::path&)>;

    FlatCopies(FolderTree& sources, CopyPipeline& pipeline, JoinTally& tally);

    // Where the copies go, and how its folder tells names apart.
    void start(CopyJob::Handle target, platform::NameCase nameCase, Replace replace);
    // A file of folder, in the order a single thread would copy them; order is that place.
    void add(FolderTree::Index folder, const platform::FolderEntry& file, std::uint64_t order);
    // Hands the last file of each name to the copies; handed hears of every file, in order, as
    // though each were copied.
    void submit(const Handed& handed, const std::function<void()>& pump);
    // Takes the failed copies of submit(), copies the file before each where it has one, until
    // every name holds what a copy of every file in turn would have left, and returns every
    // failure that copy would have had.
    std::vector<CopyOutcome> settle(std::vector<CopyOutcome> failed,
                                    const std::function<void()>& idle);

private:
    static constexpr size_t kNone = SIZE_MAX;
    struct File {
        FolderTree::Index folder;
        fs::path name;
        Listed listed;
        std::uint64_t order;
        size_t before; // the file of the same name before this one, or kNone
        bool tried = false;
    };

    bool submitted(size_t i, const std::function<void()>& pump);
    CopyOutcome outcomeOf(size_t i) const;
    void account(size_t i, std::vector<CopyOutcome>& failed);

    FolderTree& sources_;
    CopyPipeline& pipeline_;
    JoinTally& tally_;
    CopyJob::Handle target_;
    platform::NameCase nameCase_ = platform::NameCase::Exact;
    Replace replace_ = Replace::Existing;
    std::vector<File> files_;
    std::unordered_map<fs::path::string_type, size_t> last_; // by name key: its last file
    std::vector<CopyOutcome> unopened_; // files whose folder could not be opened again
};

} // namespace tandrel
