#pragma once
// The join run ("Start Joining"): copies every source folder entry into the destination folder,
// in folders mode or files-only mode, reporting each failing step and going on.

#include "join/command/ErrorTrap.h"
#include "join/command/EventPump.h"
#include "join/command/JoinWindow.h"
#include "join/copy/CopyFailures.h"
#include "join/copy/CopyPipeline.h"
#include "join/copy/CopyPlan.h"
#include "join/copy/FileCopier.h"
#include "join/copy/FolderTree.h"

#include <string>
#include <unordered_map>

namespace tandrel {

class JoinRun {
public:
    static constexpr char kLocation[] = "in Tandrel7/12/2013.Form1.PushButton2_Click ";

    enum class Outcome {
        Ignored,       // another long command is at work
        NoFolders,     // "No folders added."
        NoDestination, // "Destination folder does not exists."
        Done           // every entry taken, "Done." shown
    };

    // pumpInterval: how often the window's events run during a folder's copies at the most.
    explicit JoinRun(JoinWindow& window,
                     EventPump::Clock::duration pumpInterval = std::chrono::milliseconds(15));

    Outcome run();

    // After run(): how many steps were reported, and which files could not be copied.
    int reportCount() const { return reports_; }
    const CopyFailures& failures() const { return failures_; }

    // Before run(): a dry run walks as a real one would and copies nothing (it makes no folder
    // either); plan hears of every file, in the order a real run would reach them.
    void setDryRun(PlanHook plan) { plan_ = std::move(plan); }
    // Before run(): handed hears of each file as it is handed to the copies, in the order a
    // single thread would copy them, as a Copy with its source and target.
    void setHandedHook(PlanHook handed) { handed_ = std::move(handed); }
    // After run(): what the copies did (or, in a dry run, the skipped and colliding files).
    JoinTally tally();

    // The workers that copy; tests slow them down through it.
    CopyPipeline& pipeline() { return pipeline_; }

    // The bar's value as entry index starts, of count entries.
    static double progressFor(int index, int count);

    JoinRun(const JoinRun&) = delete; // a copy's copier would run the original's event pump
    JoinRun& operator=(const JoinRun&) = delete;

private:
    Outcome runSteps(ErrorTrap& trap);
    void joinEntry(int index, ErrorTrap& trap);
    void joinFolder(ErrorTrap& trap);
    void joinFilesOnly(ErrorTrap& trap);
    bool openDestination(CopyPipeline::Handle& destination, fs::path& shown);
    bool openSource(platform::FolderHandle& source, const FolderIdSet& stopAt);
    void copyFilesOf(FolderTree& tree, FolderTree::Index i, const CopyPipeline::Handle& destination,
                     const fs::path& shown, ErrorTrap& trap);
    bool noteTarget(const fs::path& name, const fs::path& source,
                    const platform::FolderHandle& destination, const fs::path& shown);
    void endEntry(const FolderTree& tree, const fs::path& shown, ErrorTrap& trap);
    void fail(CopyFailures::Kind kind, const fs::path& path, const std::string& reason) {
        failures_.addAt(++order_, kind, path, reason);
    }
    void noteMetadataLost(std::uint64_t copies);
    void protectSources(int count);
    void say(const std::string& text, BoxStyle style);
    std::string extraBlock() const;

    JoinWindow& window_;
    EventPump pump_;
    FileCopier copier_; // the sweeps; the copies themselves run in the pipeline
    CopyPipeline pipeline_;
    std::uint64_t order_ = 0; // a single thread's order of copies and failures
    fs::path entry_;          // the entry as the list holds it
    fs::path source_;         // the current source text, as the error report shows it
    CopyFailures failures_;
    int reports_ = 0;
    std::string notes_; // what the run could not keep of copies it kept, said before "Done."
    PlanHook plan_;
    PlanHook handed_;
    JoinTally tally_; // what the window's thread counts itself
    // Files-only mode: the target names this run has copied to, and (in a dry run) from where.
    // Names are filed by the destination folder's rule, so README and readme are one on FAT.
    std::unordered_map<fs::path::string_type, fs::path> copiedNames_;
    platform::NameCase nameCase_ = platform::NameCase::Exact; // the current entry's destination
};

} // namespace tandrel
