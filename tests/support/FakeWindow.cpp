/*
 * The scripted window's overrides store each bar value, pointer and box as the current one and
 * also append it to a history. The test's hooks, when set, run only after that record is taken, so
 * a hook already finds its own box in boxes.
 */
#include "tests/support/FakeWindow.h"

#include <stdexcept>

namespace tandrel::test {

fs::path FakeWindow::entryPath(int index) const {
    // Indexes count from 1, so index 1 reads entries[0]; 0 or anything past the count throws.
    if (index < 1 || index > entryCount())
        throw std::out_of_range("Index out of bounds");
    return entries[static_cast<size_t>(index) - 1];
}

void FakeWindow::setProgress(double percent) {
    bar = percent;
    progress.push_back(percent);
}

void FakeWindow::setPointer(Pointer p) {
    pointer = p;
    pointers.push_back(p);
}

void FakeWindow::processEvents() {
    ++eventRounds;
    if (onEvents)
        onEvents();
}

void FakeWindow::showMessage(const Message& message) {
    boxes.push_back(message);
    if (onMessage)
        onMessage(message);
}

std::vector<std::string> FakeWindow::texts() const {
    std::vector<std::string> out;
    for (const auto& box : boxes)
        out.push_back(box.text);
    return out;
}

std::vector<Message> FakeWindow::reports() const {
    std::vector<Message> out;
    for (const auto& box : boxes)
        if (box.title == "Application Error")
            out.push_back(box);
    return out;
}

} // namespace tandrel::test
