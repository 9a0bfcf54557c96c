#pragma once
// What tandrel-join shows of a run, made from the run's events: failures and notes as lines on
// standard error, a record for each file on standard output (a dry run, or --verbose), a
// progress line on a terminal, and the counts of the closing line, each the count of the events
// it names.

#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "join/command/JoinEvent.h"
#include "join/command/JoinRequest.h"

#include <optional>

namespace tandrel::cli {

class JoinReport : public JoinEvents {
public:
    explicit JoinReport(const CommandLine& line);

    void event(const JoinEvent& event) override;
    void idle() override;
    // Paths only for what shows them: records, and the progress line's sizes.
    FileNames fileNames() const override { return fileNames_; }

    // After the run: the closing line, and whether nothing failed.
    std::string closingLine() const;
    bool clean() const { return failed_ == 0; }

    // A line of the program's own on standard error, escaped for a terminal.
    void printLine(const std::string& line);

private:
    void fileEvent(const JoinEvent& event);
    void count(const PlannedCopy& file);
    void takeBack(const JoinTally& copies);
    void holdFailure(const CopyFailures::Line& line);
    void printFailures();
    void printRecord(const std::string& record); // in words: none with --json
    void writeRecord(const std::string& record);
    void clearProgressLine();
    void drawProgress(ProgressLine::Clock::time_point now);
    void keepCountsSoFar(ProgressLine::Clock::time_point now);

    const Verbosity verbosity_;
    const RecordEnd records_;
    const RecordFormat format_;
    const JoinRequest::Layout layout_;
    const RunKind run_;
    // Whether every file is written, the later over the earlier: collisions are counted then.
    const LaterWins laterWins_;
    std::optional<ProgressLine> progress_;
    FileNames fileNames_ = FileNames::Told;
    ProgressLine::Clock::time_point lastDrawn_{};
    ProgressLine::Clock::time_point lastCounted_{};
    bool progressShown_ = false;
    CopyFailures held_; // failures told one after another: listed together when they end
    PlanCounts planned_;
    JoinTally done_;             // counted from the events; collisions as the engine counted them
    std::uint64_t undoKept_ = 0; // the bytes an undoable run keeps for --undo
    const fs::path destination_; // as given
    std::uint64_t failed_ = 0;
};

} // namespace tandrel::cli
