#pragma once
// A scripted window for the join run: it records every box, bar value and pointer, and lets a
// test act at each box or each round of event processing.

#include "join/command/JoinWindow.h"

#include <functional>
#include <vector>

namespace tandrel::test {

class FakeWindow : public JoinWindow {
public:
    std::vector<fs::path> entries;
    fs::path destination;
    bool foldersMode = true;

    std::vector<Message> boxes;
    std::vector<double> progress;
    std::vector<Pointer> pointers;
    Pointer pointer = Pointer::Default;
    double bar = 0;
    int eventRounds = 0;

    // Called with each box as it is shown, and on each round of event processing.
    std::function<void(const Message&)> onMessage;
    std::function<void()> onEvents;

    int entryCount() const override { return static_cast<int>(entries.size()); }
    fs::path entryPath(int index) const override;
    fs::path destinationText() const override { return destination; }
    bool foldersModeSelected() const override { return foldersMode; }
    void setProgress(double percent) override;
    void setPointer(Pointer p) override;
    void processEvents() override;
    void showMessage(const Message& message) override;

    // Texts of the boxes shown, in order.
    std::vector<std::string> texts() const;
    // The boxes titled "Application Error".
    std::vector<Message> reports() const;
};

} // namespace tandrel::test
