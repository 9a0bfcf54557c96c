#pragma once
// The join run's window on a terminal: boxes become printed text on standard error, records go
// to standard output, and the bar becomes a progress line.

#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "join/command/JoinWindow.h"
#include "join/copy/CopyPlan.h"

#include <functional>
#include <optional>
#include <vector>

namespace tandrel::cli {

class ConsoleWindow : public JoinWindow {
public:
    ConsoleWindow(fs::path destination, JoinMode mode, Verbosity verbosity);

    void append(const fs::path& entry) { entries_.push_back(entry); }

    int entryCount() const override;
    fs::path entryPath(int index) const override;
    fs::path destinationText() const override { return destination_; }
    bool foldersModeSelected() const override { return mode_ == JoinMode::Folders; }
    void setProgress(double percent) override;
    void setPointer(Pointer) override {}
    void processEvents() override;
    void showMessage(const Message& message) override;

    // Shows a progress line from now on: done() tells what the copies have done so far.
    void showProgress(std::function<JoinTally()> done);
    ProgressLine* progress() { return progress_ ? &*progress_ : nullptr; }

    // A record on standard output; a line of the program's own (escaped) on standard error.
    void printRecord(const std::string& record);
    void printLine(const std::string& line);

    // Whether a warning or error was shown, and how many failures its lines listed.
    bool warned() const { return warned_; }
    std::uint64_t failuresListed() const { return failuresListed_; }

private:
    void printFailures(const Message& message);
    void clearProgressLine();
    void drawProgress(ProgressLine::Clock::time_point now);

    std::vector<fs::path> entries_;
    fs::path destination_;
    JoinMode mode_;
    Verbosity verbosity_;
    std::optional<ProgressLine> progress_;
    std::function<JoinTally()> done_;
    ProgressLine::Clock::time_point lastDrawn_{};
    bool progressShown_ = false;
    bool warned_ = false;
    std::uint64_t failuresListed_ = 0;
};

} // namespace tandrel::cli
