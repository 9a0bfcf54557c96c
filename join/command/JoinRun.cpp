#include "join/command/JoinRun.h"
#include "join/command/FailureSummary.h"

#include "join/command/About.h"
#include "join/command/LongCommand.h"
#include "join/copy/FolderCopy.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/FolderWalker.h"
#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

using Kind = CopyFailures::Kind;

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
    protectSources(bound);
    for (int index = 1; index <= bound; ++index)
        joinEntry(index, trap);
    if (!failures_.empty())
        trap.step(162, [&] { window_.showMessage(FailureSummary(failures_)); });
    if (!notes_.empty())
        trap.step(162, [&] { say(notes_, BoxStyle::Information); });
    trap.step(164, [&] { say("Done.", BoxStyle::Plain); });
    trap.step(166, [&] { window_.setPointer(Pointer::Default); });
    trap.step(168, [&] { window_.setProgress(0); });
    return Outcome::Done;
}

void JoinRun::joinEntry(int index, ErrorTrap& trap) {
    trap.step(118, [&] { pump_.runNow(); });
    trap.step(120, [&] { window_.setProgress(progressFor(index, window_.entryCount())); });
    trap.step(122, [&] { window_.setPointer(Pointer::Hourglass); });
    // An entry that cannot be read (the list shrank meanwhile) is not joined in its place; the
    // report still shows the text the run holds, the previous entry's.
    if (!trap.step(124, [&] { entry_ = source_ = window_.entryPath(index); }))
        return;
    bool foldersMode = true;
    trap.step(126, [&] { foldersMode = window_.foldersModeSelected(); });
    const std::uint64_t lostBefore = pipeline_.tally().metadataLost;
    if (foldersMode)
        joinFolder(trap);
    else
        joinFilesOnly(trap);
    noteMetadataLost(pipeline_.tally().metadataLost - lostBefore);
}

// The sweep of leftovers never removes a file from any source of the run, not only from the one
// being joined: every entry's folder is known before the first copy. An entry that cannot be
// read or opened now protects nothing; the run reports it when it gets there.
void JoinRun::protectSources(int count) {
    FolderIdSet entries;
    for (int index = 1; index <= count; ++index) {
        try {
            std::error_code ec;
            const fs::path entry = window_.entryPath(index);
            const platform::FolderHandle folder =
                entry.empty() ? platform::FolderHandle() : platform::FolderHandle::open(entry, ec);
            if (folder.valid())
                entries.insert(folder.id());
        } catch (const std::exception&) {
        }
    }
    copier_.protectSources(std::move(entries));
}

// Copies whose data is complete but whose mode or times could not be set are kept: said once
// for the entry, and not as failures.
void JoinRun::noteMetadataLost(std::uint64_t copies) {
    if (copies == 0)
        return;
    if (!notes_.empty())
        notes_ += "\r\n";
    notes_ += platform::displayText(entry_) + ": the permissions or times of " +
              std::to_string(copies) + (copies == 1 ? " copy" : " copies") +
              " could not be set (the destination does not store them); the data is complete";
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
            CopyFolder(entry_, window_.destinationText(), true, copier_, pump_.throttled(),
                       &pipeline_, plan_ ? &plan_ : nullptr, handed_ ? &handed_ : nullptr);
        });
}

void JoinRun::joinFilesOnly(ErrorTrap& trap) {
    FolderTree tree(true);
    tree.relieve = [this] { pipeline_.settle(pump_.throttled()); };
    bool listed = false;
    trap.step(136, [&] { listed = true; });
    CopyPipeline::Handle destination;
    fs::path shown; // the destination as the user named it, read once for the entry
    platform::FolderHandle root;
    if (listed && openDestination(destination, shown)) {
        nameCase_ = destination->nameCase(plan_ ? platform::FolderHandle::Probe::LookOnly
                                                : platform::FolderHandle::Probe::MayWrite);
        const FolderIdSet stopAt = folderAndAncestors(*destination);
        if (openSource(root, stopAt)) {
            copier_.forgetProtected();
            tree.addRoot(source_, std::move(root));
            WalkHooks hooks;
            hooks.processEvents = pump_.throttled();
            hooks.onUnreadable = [this](const fs::path& folder, const std::string& reason) {
                fail(Kind::FolderUnreadable, folder, "cannot read folder: " + reason);
            };
            hooks.stopAt = &stopAt;
            hooks.onStopped = [this](const fs::path& folder) {
                fail(Kind::FolderSkipped, folder, "cannot copy a folder into itself");
            };
            trap.step(138, [&] { WalkSubfolders(tree, hooks); });
            if (!plan_)
                copier_.sweep(*destination);
            for (FolderTree::Index i = 0; i < tree.size(); ++i)
                copyFilesOf(tree, i, destination, shown, trap);
        }
    }
    endEntry(tree, shown, trap);
}

// The entry's copies all end before the next entry starts, and their failures take their
// places among the entry's other failures.
void JoinRun::endEntry(const FolderTree& tree, const fs::path& shown, ErrorTrap& trap) {
    using Blame = FileCopier::Failure::Blame;
    std::vector<CopyPipeline::Failure> failed;
    if (!trap.step(158, [&] { failed = pipeline_.drain(pump_.throttled()); }))
        failed = pipeline_.drain({});
    for (const CopyPipeline::Failure& f : failed) {
        const fs::path source = withFinalSeparator(tree.path(f.context)) / f.sourceName;
        if (f.why.blame == Blame::TargetFolder)
            failures_.addLockedDestinationAt(f.order, shown, f.why.reason);
        else if (f.why.blame == Blame::Target)
            failures_.addAt(f.order, Kind::File, source, f.why.reason,
                            withFinalSeparator(shown) / f.targetName);
        else
            failures_.addAt(f.order, Kind::File, source, f.why.reason);
    }
    failures_.settle();
}

bool JoinRun::openDestination(CopyPipeline::Handle& destination, fs::path& shown) {
    shown = window_.destinationText();
    std::error_code ec;
    platform::FolderHandle opened;
    if (!shown.empty())
        opened = platform::FolderHandle::open(shown, ec);
    if (shown.empty() || ec) {
        fail(Kind::FolderUnreadable, shown,
             "the destination folder cannot be opened: " +
                 (ec ? ec.message() : std::string("no destination folder")));
        return false;
    }
    destination = std::make_shared<const platform::FolderHandle>(std::move(opened));
    return true;
}

bool JoinRun::openSource(platform::FolderHandle& source, const FolderIdSet& stopAt) {
    std::error_code ec;
    if (entry_.empty()) {
        fail(Kind::EmptyEntry, entry_, "the source folder entry is empty");
        return false;
    }
    source = platform::FolderHandle::open(entry_, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        fail(Kind::SourceNotFound, entry_, "source folder not found");
    else if (isNameTooLong(ec))
        fail(Kind::FolderUnreadable, entry_, kNameTooLong);
    else if (ec)
        fail(Kind::FolderUnreadable, entry_, "cannot read folder: " + ec.message());
    else if (stopAt.count(source.id()))
        fail(Kind::FolderSkipped, entry_, "cannot copy a folder into itself");
    else
        return true;
    return false;
}

void JoinRun::copyFilesOf(FolderTree& tree, FolderTree::Index i,
                          const CopyPipeline::Handle& destination, const fs::path& shown,
                          ErrorTrap& trap) {
    std::vector<platform::FolderEntry> files; // all of them, as ListFiles(folder, "*.*") gives
    CopyPipeline::Handle folder;
    trap.step(144, [&] {
        std::error_code ec;
        folder = tree.open(i, ec);
        if (!ec)
            folder->list(
                [&](const platform::FolderEntry& entry) {
                    if (entry.kind != platform::EntryKind::Folder)
                        files.push_back(entry);
                },
                ec);
        if (ec)
            fail(Kind::FolderUnreadable, tree.path(i), "cannot read folder: " + ec.message());
    });
    if (!folder)
        return;
    copier_.protectFolder(folder->id());
    // Whole paths only where a dry run names them: a deep tree costs no more per file.
    const fs::path base = plan_ || handed_ ? withFinalSeparator(tree.path(i)) : fs::path();
    for (const platform::FolderEntry& file : files) {
        if (startsWithTilde(file.name)) {
            ++tally_.skipped;
            if (plan_)
                plan_({PlannedCopy::Action::Skip, base / file.name, {}, {}});
            continue;
        }
        const bool plain = file.kind == platform::EntryKind::File && !file.link;
        trap.step(152, [&] {
            if (!noteTarget(file.name, base / file.name, *destination, shown))
                return;
            if (handed_)
                handed_({PlannedCopy::Action::Copy,
                         base / file.name,
                         withFinalSeparator(shown) / file.name,
                         {}});
            pipeline_.submit(
                {folder, file.name, destination, file.name, false, plain, ++order_, i, nameCase_},
                pump_.throttled());
        });
        pump_.runIfDue();
    }
    pipeline_.flush();
}

// Remembers which file of this run went to the target name last; a dry run says what would
// happen there and copies nothing. True when the copy is to be made.
bool JoinRun::noteTarget(const fs::path& name, const fs::path& source,
                         const platform::FolderHandle& destination, const fs::path& shown) {
    auto [earlier, first] =
        copiedNames_.try_emplace(platform::sameNameKey(name, nameCase_), fs::path());
    if (!first)
        ++tally_.collided;
    if (!plan_)
        return true;
    const fs::path target = withFinalSeparator(shown) / name;
    if (!first) {
        plan_({PlannedCopy::Action::Collide, source, target, earlier->second});
    } else {
        std::error_code ec;
        const bool there =
            destination.inspect(name, false, ec).kind != platform::ChildInfo::Kind::None;
        plan_(
            {there ? PlannedCopy::Action::Replace : PlannedCopy::Action::Copy, source, target, {}});
    }
    earlier->second = source;
    return false;
}

JoinTally JoinRun::tally() {
    const CopyPipeline::Tally done = pipeline_.tally();
    JoinTally out = tally_;
    out.copied += done.copied;
    out.replaced += done.replaced;
    out.bytes += done.bytes;
    return out;
}

void JoinRun::say(const std::string& text, BoxStyle style) {
    window_.showMessage({text, about::kProgramTitle, style, {}});
}

std::string JoinRun::extraBlock() const {
    return "\r\n\r\nfile1:" + platform::displayText(source_) + "\r" +
           "Text2: " + platform::displayText(window_.destinationText());
}

} // namespace tandrel
