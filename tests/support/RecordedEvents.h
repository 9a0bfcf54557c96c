#pragma once
// Everything a join run tells, kept in order for a test to look at.

#include "join/command/JoinEvent.h"
#include "join/command/NoteText.h"
#include "join/copy/PlannedAction.h"

#include <algorithm>
#include <vector>

namespace tandrel::test {

struct RecordedEvents : JoinEvents {
    std::vector<JoinEvent> events;

    // A note is kept with its words, as the fronts say it.
    void event(const JoinEvent& e) override {
        events.push_back(e);
        if (e.type == JoinEvent::Type::Note || e.type == JoinEvent::Type::Storage)
            events.back().text = noteText(e.note);
    }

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
