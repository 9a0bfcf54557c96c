#pragma once
// Marks a long command (the join run, the subfolder walk) at work. While one is, the pending
// events it lets run may click "Start Joining" again; that click must not start a nested run.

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
