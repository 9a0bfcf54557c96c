/*
 * Runs the window's pending events at most once per interval, timed on the steady clock from the
 * last run.
 */
#include "join/command/EventPump.h"

namespace tandrel {

EventPump::EventPump(std::function<void()> process, Clock::duration interval)
    : process_(std::move(process)), interval_(interval), last_(Clock::now()) {}

void EventPump::runNow() {
    if (process_)
        process_();
    last_ = Clock::now();
}

void EventPump::runIfDue() {
    if (process_ && Clock::now() - last_ >= interval_)
        runNow();
}

// The callback captures this, so the pump must outlive every callback it hands out.
std::function<void()> EventPump::throttled() {
    if (!process_)
        return {};
    return [this] { runIfDue(); };
}

} // namespace tandrel
