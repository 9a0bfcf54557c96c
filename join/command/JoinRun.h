#pragma once
// The join run ("Start Joining"): copies every source folder entry into the destination folder,
// in folders mode or files-only mode, reporting each failing step and going on. It reads the
// window as the run reaches each step, and runs the engine with the window's rules.

#include "join/command/ErrorTrap.h"
#include "join/command/JoinEngine.h"
#include "join/command/JoinSteps.h"
#include "join/command/JoinWindow.h"

#include <string>

namespace tandrel {

class JoinRun {
public:
    static constexpr char kLocation[] = "in Tandrel7/12/2013.Form1.PushButton2_Click ";
    // The line a failure outside every numbered step is reported at: the handler's last.
    static constexpr int kBetweenSteps = JoinSteps::kBetweenSteps;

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
    const CopyFailures& failures() const { return engine_.failures(); }
    // After run(): what the copies did.
    JoinTally tally() { return engine_.tally(); }

    // The workers that copy; tests slow them down through it.
    CopyPipeline& pipeline() { return engine_.pipeline(); }

    // The bar's value as entry index starts, of count entries.
    static double progressFor(int index, int count);

    JoinRun(const JoinRun&) = delete; // a copy's walk would run the original's event pump
    JoinRun& operator=(const JoinRun&) = delete;

private:
    // The window's request: its rules, every policy at its default. The entries, the
    // destination and the mode are read from the window at each entry's turn.
    static JoinRequest windowRequest() { return {}; }

    Outcome runSteps(ErrorTrap& trap);
    void joinEntry(int index, ErrorTrap& trap);
    void joinFolder(ErrorTrap& trap);
    void protectSources(int count);
    void say(const std::string& text, BoxStyle style);
    std::string extraBlock() const;

    JoinWindow& window_;
    JoinEngine engine_;
    fs::path entry_;  // the entry as the list holds it
    fs::path source_; // the current source text, as the error report shows it
    int reports_ = 0;
    std::string notes_; // what the run could not keep of copies it kept, said before "Done."
};

} // namespace tandrel
