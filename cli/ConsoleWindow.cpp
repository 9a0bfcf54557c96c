#include "cli/ConsoleWindow.h"

#include "cli/Console.h"
#include "cli/TerminalText.h"
#include "join/platform/Platform.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace tandrel::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(withNewlines(text));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

ConsoleWindow::ConsoleWindow(fs::path destination, JoinMode mode, Verbosity verbosity)
    : destination_(std::move(destination)), mode_(mode), verbosity_(verbosity) {}

int ConsoleWindow::entryCount() const {
    return static_cast<int>(entries_.size());
}

fs::path ConsoleWindow::entryPath(int index) const {
    if (index < 1 || index > entryCount())
        throw std::out_of_range("Index out of bounds");
    return entries_[static_cast<size_t>(index) - 1];
}

void ConsoleWindow::showProgress(std::function<JoinTally()> done) {
    done_ = std::move(done);
    progress_.emplace(ProgressLine::Clock::now());
}

void ConsoleWindow::setProgress(double percent) {
    if (percent <= 0.0)
        clearProgressLine(); // the run has ended
}

void ConsoleWindow::processEvents() {
    const auto now = ProgressLine::Clock::now();
    if (progress_ && now - lastDrawn_ >= kRedrawEvery)
        drawProgress(now);
}

void ConsoleWindow::drawProgress(ProgressLine::Clock::time_point now) {
    lastDrawn_ = now;
    const JoinTally done = done_();
    std::string text = progress_->text(done.copied + done.replaced, done.bytes, now);
    // A line that wrapped could not be drawn over again: it ends a column short of the edge.
    if (const size_t columns = platform::errorStreamColumns();
        columns > 1 && text.size() >= columns)
        text.resize(columns - 1);
    Console::write(Stream::Err, "\r\033[K" + text);
    progressShown_ = true;
}

// Errors and warnings name what failed and why: the first line of the box, then each failure
// it lists. The window's report adds where in the program the step failed; that is left out.
void ConsoleWindow::showMessage(const Message& message) {
    const bool warning = message.style == BoxStyle::Exclamation;
    if (!warning) {
        if (verbosity_ != Verbosity::Quiet)
            printLine(message.text);
        return;
    }
    warned_ = true;
    if (message.failures && !message.failures->empty())
        return printFailures(message);
    const std::vector<std::string> text = linesOf(message.text);
    const std::vector<std::string> listed = linesOf(message.details);
    failuresListed_ += listed.empty() ? 1 : listed.size();
    printLine("tandrel-join: " + (text.empty() ? std::string() : text.front()));
    for (const std::string& line : listed)
        printLine("tandrel-join:   " + line);
}

namespace {

// A failure's line with each of its fields escaped on its own, so that a name holding a line
// break stays on its line.
std::string shownLine(CopyFailures::Line line) {
    line.path = platform::pathFromNarrow(fieldText(platform::displayText(line.path)), true);
    line.target = platform::pathFromNarrow(fieldText(platform::displayText(line.target)), true);
    line.reason = fieldText(line.reason);
    return CopyFailures::line(line);
}

} // namespace

// The box's first line, then one line for each failure: as many lines as failures, whatever
// their names hold. The first line keeps the box's form: the summary's "N files could not be
// copied:", or an entry's report that names the first.
void ConsoleWindow::printFailures(const Message& message) {
    const CopyFailures& failures = *message.failures;
    const std::string headline = failures.headline();
    const bool summary = message.text.rfind(headline + ":", 0) == 0;
    printLine("tandrel-join: " + headline +
              (summary ? ":" : "; the first: " + shownLine(failures.all().front())));
    for (const CopyFailures::Line& line : failures.all()) {
        printLine("tandrel-join:   " + shownLine(line));
        ++failuresListed_;
    }
}

void ConsoleWindow::printRecord(const std::string& record) {
    clearProgressLine();
    Console::write(Stream::Out, record);
}

void ConsoleWindow::printLine(const std::string& line) {
    clearProgressLine();
    Console::write(Stream::Err, terminalText(line) + "\n");
}

void ConsoleWindow::clearProgressLine() {
    if (!progressShown_)
        return;
    Console::write(Stream::Err, "\r\033[K");
    progressShown_ = false;
}

} // namespace tandrel::cli
