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

    void now();        // run the pending events at once
    void operator()(); // run them if the interval has passed since the last time
    std::function<void()> throttled();

private:
    std::function<void()> process_;
    Clock::duration interval_;
    Clock::time_point last_;
};

} // namespace tandrel
