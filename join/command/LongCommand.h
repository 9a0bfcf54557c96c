#pragma once
// Marks a join run at work. The pending events it lets run may click "Start Joining" again; that
// click must not start a nested run. (The subfolder walk does not take it: a click on "Start
// Joining" during the walk runs the join inside it.)

namespace tandrel {

class LongCommand {
public:
    LongCommand() : outer_(running_) { running_ = true; }
    ~LongCommand() { running_ = outer_; }
    LongCommand(const LongCommand&) = delete;
    LongCommand& operator=(const LongCommand&) = delete;

    static bool running() { return running_; }

private:
    inline static bool running_ = false;
    bool outer_;
};

} // namespace tandrel
