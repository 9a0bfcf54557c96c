#include "join/JoinRun.h"

#include "join/FolderCopy.h"
#include "join/FolderPaths.h"
#include "join/FolderWalker.h"
#include "join/JoinError.h"
#include "join/LongCommand.h"
#include "join/Maker.h"
#include "join/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

bool isExistingFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool startsWithTilde(const fs::path& name) {
    const auto& text = name.native();
    return !text.empty() && text.front() == '~';
}

} // namespace

JoinRun::JoinRun(JoinWindow& window, EventPump::Clock::duration pumpInterval)
    : window_(window), pump_([&window] { window.processEvents(); }, pumpInterval),
      copier_(pump_.throttled()) {}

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
    const Outcome outcome = runSteps(trap);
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
    for (int index = 1; index <= bound; ++index)
        joinEntry(index, trap);
    if (!failures_.empty())
        trap.step(162, [&] { window_.showMessage(failures_.summary()); });
    trap.step(164, [&] { say("Done.", BoxStyle::Plain); });
    trap.step(166, [&] { window_.setPointer(Pointer::Default); });
    trap.step(168, [&] { window_.setProgress(0); });
    return Outcome::Done;
}

void JoinRun::joinEntry(int index, ErrorTrap& trap) {
    trap.step(118, [&] { pump_.now(); });
    trap.step(120, [&] { window_.setProgress(progressFor(index, window_.entryCount())); });
    trap.step(122, [&] { window_.setPointer(Pointer::Hourglass); });
    entry_.clear();
    source_.clear();
    // An entry that cannot be read (the list shrank meanwhile) is not joined in its place.
    if (!trap.step(124, [&] { entry_ = source_ = window_.entryPath(index); }))
        return;
    bool foldersMode = true;
    trap.step(126, [&] { foldersMode = window_.foldersModeSelected(); });
    if (foldersMode)
        joinFolder(trap);
    else
        joinFilesOnly(trap);
}

void JoinRun::joinFolder(ErrorTrap& trap) {
    trap.step(130, [&] { MakeFolderPath(window_.destinationText()); });
    const bool named = trap.step(130, [&] {
        if (entry_.empty())
            throw JoinError("The source folder entry is empty.");
        source_ = dropFinalSeparator(source_);
        say(platform::displayText(source_), BoxStyle::Plain);
    });
    if (named)
        trap.step(132, [&] {
            CopyFolder(entry_, window_.destinationText(), true, copier_, pump_.throttled());
        });
}

void JoinRun::joinFilesOnly(ErrorTrap& trap) {
    FolderList folders;
    trap.step(136, [&] { folders.push_back(source_); });
    if (!sourceFolderExists())
        return;
    WalkHooks hooks;
    hooks.processEvents = pump_.throttled();
    hooks.onUnreadable = [this](const fs::path& folder, const std::string& reason) {
        failures_.add(folder, "cannot read folder: " + reason);
    };
    trap.step(138, [&] { AddSubfolders(folders, hooks); });
    for (const fs::path& folder : folders)
        copyFilesOf(folder, trap);
}

bool JoinRun::sourceFolderExists() {
    if (entry_.empty())
        failures_.add(entry_, "the source folder entry is empty");
    else if (!isExistingFolder(entry_))
        failures_.add(entry_, "source folder not found");
    else
        return true;
    return false;
}

void JoinRun::copyFilesOf(const fs::path& folder, ErrorTrap& trap) {
    std::vector<fs::path> names;
    trap.step(144, [&] {
        try {
            names = ListFiles(folder, "*.*");
        } catch (const fs::filesystem_error& e) {
            failures_.add(folder, "cannot read folder: " + e.code().message());
        }
    });
    for (const fs::path& name : names) {
        if (startsWithTilde(name))
            continue;
        trap.step(152, [&] { copyOne(folder, name); });
        pump_();
    }
}

void JoinRun::copyOne(const fs::path& folder, const fs::path& name) {
    const fs::path source = withFinalSeparator(folder) / name;
    const fs::path destination = window_.destinationText();
    if (destination.empty()) {
        failures_.add(source, "no destination folder");
        return;
    }
    std::string reason;
    if (!copier_.copy(source, destination / name, false, &reason))
        failures_.add(source, reason);
}

void JoinRun::say(const std::string& text, BoxStyle style) {
    window_.showMessage({text, maker::kProgramTitle, style, {}});
}

std::string JoinRun::extraBlock() const {
    return "\r\n\r\nfile1:" + platform::displayText(source_) + "\r" +
           "Text2: " + platform::displayText(window_.destinationText());
}

} // namespace tandrel
