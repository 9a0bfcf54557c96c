#pragma once
// Lets pending window events run from inside a long command, at most every few milliseconds:
// often enough that the window keeps painting, rarely enough that a walk over 50,000 folders
// does not spend its time in the event loop.

#include <chrono>
#include <functional>

namespace tandrel {

class EventPump {
public:
    using Clock = std::chrono::steady_clock;

    explicit EventPump(std::function<void()> process = {},
                       Clock::duration interval = std::chrono::milliseconds(15));

    void runNow();   // run the pending events at once
    void runIfDue(); // run them if the interval has passed since the last time
    // runIfDue() as a callback for the walker and the copier; empty when there is nothing to run.
    std::function<void()> throttled();

    EventPump(const EventPump&) = delete; // a copy's callbacks would run the original
    EventPump& operator=(const EventPump&) = delete;

private:
    std::function<void()> process_;
    Clock::duration interval_;
    Clock::time_point last_;
};

} // namespace tandrel
