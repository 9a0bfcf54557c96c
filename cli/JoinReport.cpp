#include "cli/JoinReport.h"

#include "cli/Console.h"
#include "cli/CountsSoFar.h"
#include "cli/JoinSummary.h"
#include "cli/JsonRecords.h"
#include "cli/Outcome.h"
#include "cli/TerminalText.h"
#include "join/command/NoteText.h"
#include "join/copy/FolderPaths.h"
#include "join/platform/Platform.h"

namespace tandrel::cli {

namespace {

using Type = JoinEvent::Type;

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// A dry run's closing counts: its plans by action, and the collisions as the engine foresaw
// them (under a same-name rule a file planned over one the run would have copied is one).
JoinTally dryTally(const PlanCounts& planned, const JoinTally& told) {
    JoinTally out = planned.tally();
    out.collided = told.collided;
    return out;
}

// A failure's line with each of its fields escaped on its own, so that a name holding a line
// break stays on its line.
std::string shownLine(CopyFailures::Line line) {
    line.path = platform::pathFromNarrow(fieldText(platform::displayText(line.path)), true);
    line.target = platform::pathFromNarrow(fieldText(platform::displayText(line.target)), true);
    line.reason = fieldText(line.reason);
    return CopyFailures::line(line);
}

// A terminal that takes the progress line's escape sequences (a Windows console since
// Windows 10), in a run that is not dry and not quiet.
bool showsProgress(const CommandLine& line) {
    return line.join.run == RunKind::Real && line.verbosity != Verbosity::Quiet &&
           platform::errorStreamIsTerminal();
}

} // namespace

JoinReport::JoinReport(const CommandLine& line)
    : verbosity_(line.verbosity), records_(line.records), format_(line.format),
      layout_(line.join.layout), run_(line.join.run),
      laterWins_(line.join.names.writesEveryFile() ? LaterWins::Yes : LaterWins::No),
      destination_(line.destinationGiven) {
    if (showsProgress(line))
        progress_.emplace(ProgressLine::Clock::now());
    if (!progress_ && line.verbosity != Verbosity::Verbose && format_ != RecordFormat::Json)
        fileNames_ = FileNames::Left;
    keepCountsSoFar(ProgressLine::Clock::now());
}

void JoinReport::event(const JoinEvent& event) {
    if (event.type != Type::Failed && event.type != Type::Unlisted)
        printFailures();
    if (format_ == RecordFormat::Json && event.type != Type::Done)
        writeRecord(jsonRecord(event) + "\n");
    switch (event.type) {
    case Type::EntryStarted:
        // Folders mode names each entry as its copy starts, as the window does.
        if (layout_ == JoinRequest::Layout::Mirror && verbosity_ != Verbosity::Quiet &&
            !event.path.empty())
            printLine(platform::displayText(dropFinalSeparator(event.path)));
        break;
    case Type::Failed:
        holdFailure(event.failure);
        break;
    case Type::Unlisted:
        held_.appendUnlisted(event.failure.kind, event.failure.files);
        // As each line is counted: a locked destination once, however many files it stopped.
        failed_ +=
            event.failure.kind == CopyFailures::Kind::DestinationLocked ? 1 : event.failure.files;
        break;
    case Type::EntryFailed:
        ++failed_;
        printLine("tandrel-join: " + fieldText(event.text));
        break;
    case Type::Note:
        if (verbosity_ != Verbosity::Quiet)
            printLine(fieldText(noteText(event.note)));
        break;
    case Type::Storage: // why the run went as fast as it did: asked for with --verbose
        if (verbosity_ == Verbosity::Verbose)
            printLine(fieldText(noteText(event.note)));
        break;
    case Type::Undone:
        if (verbosity_ == Verbosity::Verbose)
            printRecord(undoRecord(event.undo, records_));
        break;
    case Type::TakenBack: // counted once, now not at all
        takeBack(event.tally);
        break;
    case Type::Done:
        done_.collided = event.tally.collided;
        undoKept_ = event.undoKept;
        if (format_ == RecordFormat::Json)
            writeRecord(jsonDone(run_ == RunKind::Dry ? dryTally(planned_, event.tally) : done_,
                                 failed_, run_ == RunKind::Dry ? &planned_ : nullptr) +
                        "\n");
        clearProgressLine();
        if (verbosity_ != Verbosity::Quiet)
            printLine("Done.");
        break;
    default:
        fileEvent(event);
    }
}

void JoinReport::fileEvent(const JoinEvent& event) {
    const PlannedCopy& file = event.file;
    switch (event.type) {
    case Type::Planned:
        planned_.add(file.action);
        if (verbosity_ != Verbosity::Quiet)
            printRecord(planRecord(file, records_));
        break;
    case Type::Handed:
        if (progress_) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(file.source, ec);
            progress_->addKnown(ec ? 0 : size);
        }
        break;
    case Type::Copied:
    case Type::Replaced:
        // As written, once written: the name a same-name rule chose, never a file only counted.
        if (verbosity_ == Verbosity::Verbose && file.made == PlannedCopy::Made::Written)
            printRecord(madeRecord(file, records_));
        count(file);
        break;
    case Type::Skipped:
        count(file);
        break;
    default:
        break;
    }
}

void JoinReport::count(const PlannedCopy& file) {
    done_.bytes += file.bytes;
    ++(done_.*outcomeOf(file.action).count);
}

void JoinReport::takeBack(const JoinTally& copies) {
    done_ -= copies;
}

// Failures told one after another are one report: an entry's in folders mode, the run's in
// files-only mode. Each is listed on a line of its own, whatever its names hold.
void JoinReport::holdFailure(const CopyFailures::Line& line) {
    held_.append(line);
    ++failed_;
}

void JoinReport::printFailures() {
    if (held_.empty())
        return;
    const std::string headline = held_.headline();
    printLine("tandrel-join: " + headline +
              (layout_ == JoinRequest::Layout::Flat
                   ? ":"
                   : "; the first: " + (held_.size() > 0 ? shownLine(held_.all().front())
                                                         : held_.unlistedLine())));
    for (const CopyFailures::Line& line : held_.all())
        printLine("tandrel-join:   " + shownLine(line));
    if (held_.unlistedLines() > 0)
        printLine("tandrel-join:   " + held_.unlistedLine());
    held_ = CopyFailures();
}

std::string JoinReport::closingLine() const {
    if (run_ == RunKind::Dry)
        return planned_.line(failed_);
    std::string line =
        cli::closingLine(done_, failed_, layout_ == JoinRequest::Layout::Flat, laterWins_);
    if (undoKept_ == 0)
        return line;
    // The command that frees it, ready to paste: the folder quoted when a shell would split it.
    std::string folder = terminalText(platform::displayText(destination_));
    if (folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                 "/._-+,:@") != std::string::npos)
        folder = "'" + folder + "'";
    return line + "; " + humanSize(undoKept_) + " kept for --undo (tandrel-join --undo-forget " +
           folder + " frees it)";
}

void JoinReport::idle() {
    const auto now = ProgressLine::Clock::now();
    if (now - lastCounted_ >= kRedrawEvery)
        keepCountsSoFar(now);
    if (progress_ && now - lastDrawn_ >= kRedrawEvery)
        drawProgress(now);
}

// For Ctrl-C, which ends the run at once: the counts it can still say.
void JoinReport::keepCountsSoFar(ProgressLine::Clock::time_point now) {
    lastCounted_ = now;
    if (verbosity_ != Verbosity::Quiet)
        CountsSoFar::set("tandrel-join: so far: " + closingLine() + "\n");
}

void JoinReport::drawProgress(ProgressLine::Clock::time_point now) {
    lastDrawn_ = now;
    // A line that wrapped could not be drawn over again: it ends a column short of the edge.
    const size_t columns = platform::errorStreamColumns();
    const std::string text = progress_->text(done_.copied + done_.replaced, done_.bytes, now,
                                             columns > 1 ? columns - 1 : std::string::npos);
    Console::write(Stream::Err, "\r\033[K" + text);
    progressShown_ = true;
}

void JoinReport::printRecord(const std::string& record) {
    if (format_ == RecordFormat::Text)
        writeRecord(record);
}

void JoinReport::writeRecord(const std::string& record) {
    clearProgressLine();
    Console::write(Stream::Out, record);
}

void JoinReport::printLine(const std::string& line) {
    clearProgressLine();
    Console::write(Stream::Err, terminalText(line) + "\n");
}

void JoinReport::clearProgressLine() {
    if (!progressShown_)
        return;
    Console::write(Stream::Err, "\r\033[K");
    progressShown_ = false;
}

} // namespace tandrel::cli
