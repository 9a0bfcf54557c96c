/*
 * Runs a callback at most once per interval. The interval is timed from construction or from the
 * last run, and a pump without a callback does nothing.
 */
#include "join/EventPump.h"

namespace tandrel {

EventPump::EventPump(std::function<void()> process, Clock::duration interval)
    : process_(std::move(process)), interval_(interval), last_(Clock::now()) {}

void EventPump::now() {
    if (process_)
        process_();
    last_ = Clock::now();
}

void EventPump::operator()() {
    if (process_ && Clock::now() - last_ >= interval_)
        now();
}

std::function<void()> EventPump::throttled() {
    if (!process_)
        return {};
    // The returned callable holds this pump, so the pump must outlive every copy of it.
    return [this] { (*this)(); };
}

} // namespace tandrel
