#pragma once
// The join engine behind every front: it runs a JoinRequest entry by entry, copying each source
// folder into the destination (folders mode) or each file into it (files-only mode), and tells
// the request's events what it does. A failing step is reported and the run goes on.
//
// tandrel-join runs a whole request with run(). The window runs its own numbered steps around
// the pieces below, with the same engine and the same rules.

#include "join/command/ErrorTrap.h"
#include "join/command/EventPump.h"
#include "join/command/JoinEvent.h"
#include "join/command/JoinRequest.h"
#include "join/copy/TreeJoin.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tandrel {

class JoinEngine : private FileEvents {
public:
    // idle lets the front's own events run (the window's) while the run goes on, at most once
    // every interval.
    explicit JoinEngine(JoinRequest request, std::function<void()> idle = {},
                        EventPump::Clock::duration interval = std::chrono::milliseconds(15));

    // The whole request: every failure is told as an event, never raised. The last event is
    // Done.
    void run();

    // The pieces of a run, for a front that runs its own steps around them.
    // No leftover of a copy is swept from any folder of entries (each opened now, if it can be).
    void protectSources(const std::vector<fs::path>& entries);
    // Around each entry; endEntry() returns what the entry kept but not as asked. startEntry()
    // fits the copies in flight to where the entry's files come from and go.
    void startEntry(const fs::path& entry, const fs::path& destination);
    std::vector<JoinNote> endEntry();
    // Folders mode: the entry's tree into destination. Raises a JoinError that carries the
    // entry's failures, once its copies have all ended.
    void copyFolder(const fs::path& entry, const fs::path& destination);
    // Folders mode, in numbered steps under trap: the destination's path made, the entry named
    // (name: the front's own step, which fails on an empty entry), then its tree copied. The
    // destination is read at each step, as the window reads its field.
    void joinFolder(ErrorTrap& trap, const fs::path& entry,
                    const std::function<fs::path()>& destination,
                    const std::function<void()>& name);
    // Files-only mode, in numbered steps under trap: the entry's files into destination. The
    // failures are kept, with those of earlier entries, in failures().
    void joinFilesOnly(ErrorTrap& trap, const fs::path& entry, const fs::path& destination);
    void runEventsNow() { pump_.runNow(); }

    const CopyFailures& failures() const { return failures_; }
    // What the copies did so far (or, in a dry run, the skipped and colliding files).
    JoinTally tally();
    // The workers that copy; tests slow them down through it.
    CopyPipeline& pipeline() { return pipeline_; }

    JoinEngine(const JoinEngine&) = delete; // a copy's walk would run the original's event pump
    JoinEngine& operator=(const JoinEngine&) = delete;

private:
    void runEntry(ErrorTrap& trap, size_t index);
    void fitWorkers(const fs::path& entry, const fs::path& destination);
    JoinNote note(JoinNote::Kind kind, const fs::path& entry, std::uint64_t count) const;
    void reportStep(const std::string& description, const CopyFailures* failures);
    void tellNewFailures();
    void tellUnlisted(const CopyFailures& failures, std::array<size_t, CopyFailures::kKinds>& told);
    bool openDestination(platform::FolderHandle& destination, const fs::path& shown);
    bool openSource(platform::FolderHandle& source, const fs::path& entry,
                    const FolderIdSet& stopAt);
    void fail(CopyFailures::Kind kind, const fs::path& path, const std::string& reason,
              std::error_code code = {}) {
        failures_.addAt(++run_.order, kind, path, reason, {}, code);
    }
    JoinOptions options(Layout layout);
    void tell(JoinEvent event) { tellOf(std::move(event), entryIndex_); }
    void tellOf(JoinEvent event, size_t entry);
    void tellFile(JoinEvent::Type type, const PlannedCopy& copy);

    // What the walk and the copies tell of each file, as the request's events.
    void planned(const PlannedCopy& copy) override { tellFile(JoinEvent::Type::Planned, copy); }
    void handed(const PlannedCopy& copy) override { tellFile(JoinEvent::Type::Handed, copy); }
    void skipped(const PlannedCopy& copy) override { tellFile(JoinEvent::Type::Skipped, copy); }
    void ended(const PlannedCopy& copy) override;
    void takenBack(const fs::path& folder, const JoinTally& copies) override;
    FileNames fileNames() const override { return request_.events->fileNames(); }

    const JoinRequest request_;
    EventPump pump_;
    bool startJournal();
    void mapLastEntries();
    void mapLaterPaths(const platform::FolderHandle& destination, const FolderIdSet& stopAt);

    LeftoverSweep sweep_;
    std::unique_ptr<UndoJournal> journal_; // an undoable run's
    CopyPipeline pipeline_;
    RunState run_; // what the entries share: the order of copies, the names copied to
    CopyFailures failures_;
    size_t failuresTold_ = 0;
    std::array<size_t, CopyFailures::kKinds> unlistedTold_{};
    std::vector<JoinNote> notes_; // run(): told after the last entry
    size_t entryIndex_ = 0;
    fs::path entry_; // the entry being joined, as the list holds it
    std::uint64_t lostBefore_ = 0;
    std::uint64_t linksBefore_ = 0;
    std::uint64_t metAgainBefore_ = 0;
};

} // namespace tandrel
