#pragma once
// The list's editing commands while a join run reads the list: Clear List, removing an entry and
// every command that appends are held until the run has ended and its "Done." box is closed,
// then made in the order they were asked for. So the run never meets a list that changed under
// it, and no edit is lost.

#include <deque>
#include <functional>

namespace tandrel::sources {

class ListEdits {
public:
    // Makes the edit now, or holds it while a join run is at work or held edits are being made.
    void request(std::function<void()> edit);
    // Makes every held edit in order; edits asked for meanwhile follow them. A call made from
    // inside a held edit (a join run started during a subfolder walk) leaves them to the outer.
    void applyHeld();

    size_t heldCount() const { return held_.size(); }

private:
    std::deque<std::function<void()>> held_;
    bool applying_ = false;
};

} // namespace tandrel::sources
