/*
 * Holds list edits in a first-in, first-out queue while a LongCommand runs or held edits are being
 * made; applyHeld replays them.
 */
#include "sources/ListEdits.h"

#include "join/command/LongCommand.h"

namespace tandrel::sources {

void ListEdits::request(std::function<void()> edit) {
    if (LongCommand::running() || applying_)
        held_.push_back(std::move(edit));
    else
        edit();
}

void ListEdits::applyHeld() {
    if (applying_ || LongCommand::running())
        return;
    struct Applying {
        bool& flag;
        ~Applying() { flag = false; }
    } applying{applying_ = true};
    while (!held_.empty()) {
        const std::function<void()> edit = std::move(held_.front());
        held_.pop_front();
        edit(); // each command traps its own errors
    }
}

} // namespace tandrel::sources
