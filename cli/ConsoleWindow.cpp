#include "cli/ConsoleWindow.h"

#include "cli/Console.h"
#include "cli/TerminalText.h"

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
    Console::write(Stream::Err,
                   "\r\033[K" + progress_->text(done.copied + done.replaced, done.bytes, now));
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
    const std::vector<std::string> text = linesOf(message.text);
    const std::vector<std::string> listed = linesOf(message.details);
    failuresListed_ += listed.empty() ? 1 : listed.size();
    printLine("tandrel-join: " + (text.empty() ? std::string() : text.front()));
    for (const std::string& line : listed)
        printLine("tandrel-join:   " + line);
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
