#include "cli/ConsoleWindow.h"

#include "cli/TerminalText.h"
#include "join/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tandrel::cli {

ConsoleWindow::ConsoleWindow(fs::path destination, bool foldersMode, bool showProgress)
    : destination_(std::move(destination)), foldersMode_(foldersMode), showProgress_(showProgress) {
}

int ConsoleWindow::entryCount() const {
    return static_cast<int>(entries_.size());
}

fs::path ConsoleWindow::entryPath(int index) const {
    if (index < 1 || index > entryCount())
        throw std::out_of_range("Index out of bounds");
    lastIndex_ = index;
    return entries_[static_cast<size_t>(index) - 1];
}

void ConsoleWindow::setProgress(double percent) {
    if (!showProgress_)
        return;
    if (percent <= 0.0) {
        clearProgressLine();
        return;
    }
    // The entry that is starting is read just after the bar moves; show the one it belongs to.
    const int index = std::min(entryCount(), lastIndex_ + 1);
    const std::string entry = index > 0 ? platform::displayText(entries_[index - 1]) : "";
    std::fprintf(stderr, "\r\033[K%3d%% %s", static_cast<int>(std::floor(percent)),
                 terminalText(entry).c_str());
    note(std::fflush(stderr));
    progressShown_ = true;
}

void ConsoleWindow::showMessage(const Message& message) {
    clearProgressLine();
    const bool warning = message.style == BoxStyle::Exclamation;
    warned_ = warned_ || warning;
    std::FILE* out = warning ? stderr : stdout;
    std::fprintf(out, "%s\n", terminalText(message.text).c_str());
    if (!message.details.empty())
        std::fprintf(out, "Details:\n%s\n", terminalText(message.details).c_str());
    note(std::fflush(out));
}

void ConsoleWindow::printLine(const std::string& line, bool onError) {
    clearProgressLine();
    std::FILE* out = onError ? stderr : stdout;
    std::fprintf(out, "%s\n", terminalText(line).c_str());
    note(std::fflush(out));
}

void ConsoleWindow::note(int flushed) {
    // A reader that has gone away (a closed pipe) loses what follows; the run goes on.
    outputLost_ = outputLost_ || flushed != 0;
}

void ConsoleWindow::clearProgressLine() {
    if (!progressShown_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progressShown_ = false;
}

} // namespace tandrel::cli
