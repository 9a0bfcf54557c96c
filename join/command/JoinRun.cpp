#include "join/command/JoinRun.h"
#include "join/command/FailureSummary.h"

#include "join/command/About.h"
#include "join/command/JoinSteps.h"
#include "join/command/LongCommand.h"
#include "join/command/NoteText.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

bool isExistingFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

JoinRun::JoinRun(JoinWindow& window, EventPump::Clock::duration pumpInterval)
    : window_(window), engine_(
                           windowRequest(), [&window] { window.processEvents(); }, pumpInterval) {}

double JoinRun::progressFor(int index, int count) {
    if (count <= 0)
        return 100.0; // the list was emptied under the run
    return std::clamp(static_cast<double>(index) / count * 100.0, 0.0, 100.0);
}

JoinRun::Outcome JoinRun::run() {
    if (LongCommand::running())
        return Outcome::Ignored;
    LongCommand busy;
    ErrorTrap trap(window_, kLocation, [this] { return extraBlock(); });
    Outcome outcome = Outcome::OutOfMemory;
    // Between the steps only memory can fail; it is reported as a step's failure is, never
    // raised into the window's event loop.
    trap.step(kBetweenSteps, [&] { outcome = runSteps(trap); });
    reports_ = trap.failures();
    return outcome;
}

JoinRun::Outcome JoinRun::runSteps(ErrorTrap& trap) {
    bool empty = false;
    trap.step(100, [&] { empty = window_.entryCount() == 0; });
    if (empty) {
        trap.step(170, [&] { say("No folders added.", BoxStyle::Plain); });
        return Outcome::NoFolders;
    }
    bool destinationExists = false;
    trap.step(102, [&] { destinationExists = isExistingFolder(window_.destinationText()); });
    if (!destinationExists) {
        trap.step(104, [&] { say("Destination folder does not exists.", BoxStyle::Exclamation); });
        return Outcome::NoDestination;
    }
    int bound = 0;
    trap.step(116, [&] { bound = window_.entryCount(); });
    protectSources(bound);
    for (int index = 1; index <= bound; ++index)
        joinEntry(index, trap);
    if (!engine_.failures().empty())
        trap.step(162, [&] { window_.showMessage(FailureSummary(engine_.failures())); });
    if (!notes_.empty())
        trap.step(162, [&] { say(notes_, BoxStyle::Information); });
    trap.step(164, [&] { say("Done.", BoxStyle::Plain); });
    trap.step(166, [&] { window_.setPointer(Pointer::Default); });
    trap.step(168, [&] { window_.setProgress(0); });
    return Outcome::Done;
}

void JoinRun::joinEntry(int index, ErrorTrap& trap) {
    trap.step(JoinSteps::kRunEvents, [&] { engine_.runEventsNow(); });
    trap.step(120, [&] { window_.setProgress(progressFor(index, window_.entryCount())); });
    trap.step(122, [&] { window_.setPointer(Pointer::Hourglass); });
    // An entry that cannot be read (the list shrank meanwhile) is not joined in its place; the
    // report still shows the text the run holds, the previous entry's.
    if (!trap.step(124, [&] { entry_ = source_ = window_.entryPath(index); }))
        return;
    bool foldersMode = true;
    trap.step(126, [&] { foldersMode = window_.foldersModeSelected(); });
    engine_.startEntry(entry_, window_.destinationText());
    if (foldersMode)
        joinFolder(trap);
    else
        engine_.joinFilesOnly(trap, entry_, window_.destinationText()); // read once for the entry
    for (const JoinNote& note : engine_.endEntry())
        notes_ += (notes_.empty() ? "" : "\r\n") + noteText(note);
}

// The sweep of leftovers never removes a file from any source of the run, not only from the one
// being joined: every entry's folder is known before the first copy. An entry that cannot be
// read now protects nothing; the run reports it when it gets there.
void JoinRun::protectSources(int count) {
    std::vector<fs::path> entries;
    for (int index = 1; index <= count; ++index) {
        try {
            entries.push_back(window_.entryPath(index));
        } catch (const std::exception&) {
        }
    }
    engine_.protectSources(entries);
}

void JoinRun::joinFolder(ErrorTrap& trap) {
    engine_.joinFolder(
        trap, entry_, [&] { return window_.destinationText(); },
        [&] {
            if (entry_.empty())
                throw JoinError("The source folder entry is empty.");
            source_ = dropFinalSeparator(source_);
            say(platform::displayText(source_), BoxStyle::Plain);
        });
}

void JoinRun::say(const std::string& text, BoxStyle style) {
    window_.showMessage({text, about::kProgramTitle, style, {}});
}

std::string JoinRun::extraBlock() const {
    return "\r\n\r\nfile1:" + platform::displayText(source_) + "\r" +
           "Text2: " + platform::displayText(window_.destinationText());
}

} // namespace tandrel
