#pragma once
// One file to copy, and how its copy ended: the records that pass from the walk to the workers
// and back to the report.

#include "join/copy/JoinPolicy.h"
#include "join/copy/UndoJournal.h"
#include "join/platform/FolderHandle.h"
#include "join/platform/PendingCopy.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tandrel {

namespace fs = std::filesystem;

using platform::Listed;

struct CopyJob {
    using Handle = std::shared_ptr<const platform::FolderHandle>;
    Handle from;
    fs::path sourceName;
    Handle to;
    fs::path targetName;
    // Where the copy is written before it takes its name in `to` (a folder of the run's own on
    // the same file system); none: in `to` itself.
    Handle stage;
    // Own: `to` lies in a staged folder, unseen until complete; the copy is made under its name.
    platform::Naming naming = platform::Naming::Pending;
    // The run's policies, whole (what replaces a file, which of two files of one name stays);
    // they outlive the copy. The window's rules by default.
    const JoinPolicy* policy = &JoinPolicy::defaults();
    // The step of the modification times the target folder keeps (FolderHandle::timeStep).
    std::int64_t timeStep = 1;
    // An undoable run's journal, and the target folder's path below the destination.
    UndoJournal* journal = nullptr;
    fs::path targetBelow;
    Listed listed = Listed::Unsure;
    std::uint64_t order = 0;   // where a single thread would have made this copy
    std::uint32_t context = 0; // the walk's folder that holds the source
    // How the target folder tells names apart: copies to one name there share a worker.
    platform::NameCase nameCase = platform::NameCase::Exact;
};

// How a copy ended. A failure says whose fault it was, why, and the system's own error.
struct CopyOutcome {
    enum class Fault {
        None,         // copied
        Source,       // the file could not be read
        Target,       // the file at the target name stands in the way, or refused the name
        TargetFolder, // the folder the copy goes to cannot be written
    };
    Fault fault = Fault::None;
    std::string reason;
    std::error_code code;
    // Which copy: as the job gave it.
    std::uint64_t order = 0;
    std::uint32_t context = 0;
    fs::path sourceName;
    fs::path targetName;
    // A copy made: whether it replaced a file, its size, and why its time could not be set (the
    // copy is kept). A same-name rule may leave the file out instead (Unchanged, Identical,
    // Keep), or write it under a free name (targetName then differs from sourceName).
    bool replaced = false;
    NameDecision::Verdict verdict = NameDecision::Verdict::Write;
    std::uint64_t bytes = 0;
    std::error_code metadataLost;

    bool failed() const { return fault != Fault::None; }
    // The outcome of job so far: nothing has failed.
    static CopyOutcome of(const CopyJob& job) {
        CopyOutcome out;
        out.order = job.order;
        out.context = job.context;
        out.sourceName = job.sourceName;
        out.targetName = job.targetName;
        return out;
    }
    CopyOutcome& fail(Fault blamed, std::string why, std::error_code ec = {}) {
        fault = blamed;
        reason = std::move(why);
        code = ec;
        return *this;
    }
};

} // namespace tandrel
