#pragma once
// The join run's test bench: a real temporary tree with an empty destination folder, a scripted
// window, and runs of the engine against them.

#include "join/command/JoinEngine.h"
#include "join/command/JoinRun.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace tandrel::test {

struct JoinFixture : ::testing::Test {
    TempTree t;
    FakeWindow window;

    void SetUp() override { window.destination = slash(t.folder("dest")); }

    JoinTally counted;       // what the last run counted
    NamePolicy namePolicy{}; // the same-name rules request() asks for
    Undo undo = Undo::None;  // whether request() keeps an undo journal

    // One run, events let through at every chance; setUp may reach into it first (its workers).
    JoinRun::Outcome run(const std::function<void(JoinRun&)>& setUp = {}) {
        JoinRun joinRun(window, std::chrono::milliseconds(0));
        if (setUp)
            setUp(joinRun);
        const JoinRun::Outcome outcome = joinRun.run();
        counted = joinRun.tally();
        return outcome;
    }
    // The same, for the given entries and mode, from a clean slate of boxes.
    JoinRun::Outcome join(std::vector<fs::path> entries, bool foldersMode,
                          const std::function<void(JoinRun&)>& setUp = {}) {
        window.entries = std::move(entries);
        window.foldersMode = foldersMode;
        window.boxes.clear();
        return run(setUp);
    }

    // The entries through the engine's own run, as tandrel-join runs them: into the window's
    // destination, every event recorded. setUp may reach into the engine first (its workers).
    RecordedEvents request(std::vector<fs::path> entries, bool foldersMode,
                           RunKind kind = RunKind::Real,
                           const std::function<void(JoinEngine&)>& setUp = {}) {
        RecordedEvents recorded;
        JoinRequest request;
        request.entries = std::move(entries);
        request.destination = window.destination;
        request.layout = foldersMode ? JoinRequest::Layout::Mirror : JoinRequest::Layout::Flat;
        request.run = kind;
        request.names = namePolicy;
        request.undo = undo;
        request.events = &recorded;
        JoinEngine engine(std::move(request));
        if (setUp)
            setUp(engine);
        engine.run();
        counted = engine.tally();
        return recorded;
    }

    std::string dest() const { return listing(t / "dest"); }
    // The first box whose text starts with start.
    const Message* box(const std::string& start) const {
        for (const auto& b : window.boxes)
            if (b.text.rfind(start, 0) == 0)
                return &b;
        return nullptr;
    }
    // Every box's text and details, one after the other, to search in.
    std::string allText() const {
        std::string out;
        for (const auto& b : window.boxes)
            out += b.text + "\n" + b.details + "\n";
        return out;
    }
};

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace tandrel::test
