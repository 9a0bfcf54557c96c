#pragma once
// The join run ("Start Joining"): copies every source folder entry into the destination folder,
// in folders mode or files-only mode, reporting each failing step and going on.

#include "join/command/ErrorTrap.h"
#include "join/command/EventPump.h"
#include "join/command/JoinWindow.h"
#include "join/copy/TreeJoin.h"

#include <string>
#include <unordered_map>

namespace tandrel {

class JoinRun {
public:
    static constexpr char kLocation[] = "in Tandrel7/12/2013.Form1.PushButton2_Click ";
    // The line a failure outside every numbered step is reported at: the handler's last.
    static constexpr int kBetweenSteps = 170;

    enum class Outcome {
        Ignored,       // another long command is at work
        NoFolders,     // "No folders added."
        NoDestination, // "Destination folder does not exists."
        Done,          // every entry taken, "Done." shown
        OutOfMemory,   // memory ran out between steps: reported, and the run ended there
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

    JoinRun(const JoinRun&) = delete; // a copy's walk would run the original's event pump
    JoinRun& operator=(const JoinRun&) = delete;

private:
    Outcome runSteps(ErrorTrap& trap);
    void joinEntry(int index, ErrorTrap& trap);
    void joinFolder(ErrorTrap& trap);
    void joinFilesOnly(ErrorTrap& trap);
    bool openDestination(platform::FolderHandle& destination, const fs::path& shown);
    bool openSource(platform::FolderHandle& source, const FolderIdSet& stopAt);
    void fail(CopyFailures::Kind kind, const fs::path& path, const std::string& reason) {
        failures_.addAt(++run_.order, kind, path, reason);
    }
    JoinOptions options(JoinOptions::Layout layout) const;
    void note(const std::string& text);
    void noteKept(std::uint64_t copies, std::uint64_t links);
    void protectSources(int count);
    void say(const std::string& text, BoxStyle style);
    std::string extraBlock() const;

    JoinWindow& window_;
    EventPump pump_;
    LeftoverSweep sweep_;
    CopyPipeline pipeline_;
    RunState run_;    // what the entries share: the order of copies, the names copied to
    fs::path entry_;  // the entry as the list holds it
    fs::path source_; // the current source text, as the error report shows it
    CopyFailures failures_;
    int reports_ = 0;
    std::string notes_; // what the run could not keep of copies it kept, said before "Done."
    PlanHook plan_;
    PlanHook handed_;
};

} // namespace tandrel
