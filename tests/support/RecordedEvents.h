#pragma once
// Everything a join run tells, kept in order for a test to look at.

#include "join/command/JoinEvent.h"
#include "join/copy/PlannedAction.h"

#include <algorithm>
#include <vector>

namespace tandrel::test {

struct RecordedEvents : JoinEvents {
    std::vector<JoinEvent> events;

    void event(const JoinEvent& e) override { events.push_back(e); }

    std::vector<JoinEvent> of(JoinEvent::Type type) const {
        std::vector<JoinEvent> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                     [type](const JoinEvent& e) { return e.type == type; });
        return out;
    }
    size_t count(JoinEvent::Type type) const { return of(type).size(); }
    // The dry run's decisions of one kind.
    size_t planned(PlannedCopy::Action action) const {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [action](const JoinEvent& e) {
                return e.type == JoinEvent::Type::Planned && e.file.action == action;
            }));
    }
};

} // namespace tandrel::test
