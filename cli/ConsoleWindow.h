#pragma once
// The join run's window on a terminal: boxes become printed text, the bar a progress line.

#include "join/JoinWindow.h"

#include <vector>

namespace tandrel::cli {

class ConsoleWindow : public JoinWindow {
public:
    ConsoleWindow(fs::path destination, bool foldersMode, bool showProgress);

    void append(const fs::path& entry) { entries_.push_back(entry); }

    int entryCount() const override;
    fs::path entryPath(int index) const override;
    fs::path destinationText() const override { return destination_; }
    bool foldersModeSelected() const override { return foldersMode_; }
    void setProgress(double percent) override;
    void setPointer(Pointer) override {}
    void processEvents() override {}
    void showMessage(const Message& message) override;

    // Prints one line of the program's own (names escaped), on standard output or error.
    void printLine(const std::string& line, bool onError);

    // Whether a warning or error box was shown.
    bool warned() const { return warned_; }
    // Whether some of what was to be printed could not be.
    bool outputLost() const { return outputLost_; }

private:
    void clearProgressLine();
    void note(int flushed);

    std::vector<fs::path> entries_;
    fs::path destination_;
    bool foldersMode_;
    bool showProgress_;
    bool progressShown_ = false;
    bool warned_ = false;
    bool outputLost_ = false;
    mutable int lastIndex_ = 0; // the entry the run read last, for the progress line
};

} // namespace tandrel::cli
