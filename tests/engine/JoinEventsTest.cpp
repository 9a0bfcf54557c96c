// One join request for every front: what the run tells as events is what it did, event for
// event, and the window and tandrel-join hear the same failures of the same engine.

#include "join/command/JoinEngine.h"
#include "join/command/JoinRun.h"
#include "join/platform/PendingCopy.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tandrel;
using tandrel::test::listing;
using tandrel::test::RecordedEvents;
using Type = JoinEvent::Type;

namespace {

struct EventsTest : tandrel::test::JoinFixture {
    // Sources with new names, a name already in the destination, namesakes across and within
    // sources, a "~" name, and (off Windows, when asked) files that cannot be copied.
    enum class Fifos { None, Two };
    void plantSources(Fifos fifos = Fifos::Two) {
        t.file("A/one.txt", "1");
        t.file("A/same.txt", "first");
        t.file("A/sub/same.txt", "second one");
        t.file("A/~lock", "");
        t.file("B/same.txt", "third, longest");
        t.file("B/two.txt", "22");
        t.file("B/sub/deeper/three.txt", "333");
        t.file("dest/one.txt", "there before");
        t.file("dest/A/one.txt", "there before");
#ifndef _WIN32
        if (fifos == Fifos::None)
            return;
        ASSERT_EQ(::mkfifo((t / "A/fifo").c_str(), 0644), 0);
        ASSERT_EQ(::mkfifo((t / "B/sub/fifo2").c_str(), 0644), 0);
#else
        (void)fifos;
#endif
    }
    void slowWorkers(JoinEngine& engine, unsigned seed) {
        random_.seed(seed);
        engine.pipeline().beforeEachCopy = [this] {
            std::unique_lock<std::mutex> lock(randomLock_);
            const auto pause = std::chrono::microseconds(random_() % 2000);
            lock.unlock();
            std::this_thread::sleep_for(pause);
        };
    }

private:
    std::mt19937 random_;
    std::mutex randomLock_;
};

std::uint64_t bytesOf(const std::vector<JoinEvent>& events) {
    std::uint64_t sum = 0;
    for (const JoinEvent& e : events)
        sum += e.file.bytes;
    return sum;
}

} // namespace

// Every count is the count of the events it names, in both modes and however the workers are
// timed: files-only mode's namesakes count as the copies in turn they stand for.
TEST_F(EventsTest, EveryCountIsTheCountOfItsEvents) {
    plantSources();
    for (const bool foldersMode : {true, false}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const RecordedEvents run =
                request({t / "A", t / "B"}, foldersMode, RunKind::Real,
                        [&](JoinEngine& engine) { slowWorkers(engine, seed); });
            const char* mode = foldersMode ? "folders mode" : "files-only mode";
            ASSERT_EQ(run.events.back().type, Type::Done) << mode;
            EXPECT_EQ(run.count(Type::Done), 1u);
            EXPECT_EQ(run.count(Type::EntryStarted), 2u);
            const JoinTally& told = run.events.back().tally;
            EXPECT_EQ(run.count(Type::Copied), counted.copied) << mode;
            EXPECT_EQ(run.count(Type::Replaced), counted.replaced) << mode;
            EXPECT_EQ(run.count(Type::Skipped), counted.skipped) << mode;
            EXPECT_EQ(bytesOf(run.of(Type::Copied)) + bytesOf(run.of(Type::Replaced)),
                      counted.bytes)
                << mode;
            EXPECT_EQ(told.copied, counted.copied);
            EXPECT_EQ(told.collided, counted.collided);
            // Seven files to copy; in files-only mode one of them is a "~" name.
            const size_t made = run.count(Type::Copied) + run.count(Type::Replaced);
#ifndef _WIN32
            EXPECT_EQ(run.count(Type::Failed), 2u) << mode;
#endif
            EXPECT_EQ(made, foldersMode ? 7u : 6u) << mode;
            EXPECT_EQ(run.count(Type::Skipped), foldersMode ? 0u : 1u) << mode;
            if (!foldersMode) { // same.txt three times: one copy made, two in turn
                EXPECT_EQ(counted.collided, 2u);
                EXPECT_EQ(test::readFile(t / "dest/same.txt"), "third, longest");
            }
        }
    }
}

// In folders mode each file handed to the copies is told as copied or replaced exactly once,
// with the source and target it was handed with.
TEST_F(EventsTest, EachFileHandedIsToldOnceAsItsCopyEnds) {
    for (int i = 0; i < 40; ++i)
        t.file("A/f" + std::to_string(i % 8) + "/file" + std::to_string(i), std::to_string(i));
    const RecordedEvents run = request({t / "A"}, true, RunKind::Real,
                                       [&](JoinEngine& engine) { slowWorkers(engine, 9); });
    std::multiset<std::pair<fs::path, fs::path>> handed, made;
    for (const JoinEvent& e : run.of(Type::Handed))
        handed.emplace(e.file.source, e.file.target);
    for (const JoinEvent& e : run.of(Type::Copied))
        made.emplace(e.file.source, e.file.target);
    EXPECT_EQ(handed.size(), 40u);
    EXPECT_EQ(made, handed);
    // Each copy is told before the run's end, and no copy's event comes before its handing.
    size_t handedSoFar = 0, madeSoFar = 0;
    for (const JoinEvent& e : run.events) {
        handedSoFar += e.type == Type::Handed ? 1 : 0;
        madeSoFar += e.type == Type::Copied ? 1 : 0;
        EXPECT_LE(madeSoFar, handedSoFar);
    }
}

#ifndef _WIN32
namespace {

std::vector<std::string> linesOf(const std::vector<CopyFailures::Line>& failures) {
    std::vector<std::string> lines;
    for (const CopyFailures::Line& line : failures)
        lines.push_back(CopyFailures::line(line));
    return lines;
}

} // namespace

// The window and tandrel-join run the same engine: the failures the window lists in its boxes
// are the failures the request's events carry, line for line and in order, with the system's
// own error kept as a code.
TEST_F(EventsTest, TheWindowAndTheRequestHearTheSameFailures) {
    plantSources();
    for (const bool foldersMode : {true, false}) {
        window.destination = test::slash(t.folder(foldersMode ? "w-m" : "w-f"));
        std::vector<std::string> shown; // the failures are the box's while it is shown
        window.onMessage = [&](const Message& box) {
            if (box.failures)
                for (const std::string& line : linesOf(box.failures->all()))
                    shown.push_back(line);
        };
        join({t / "A", t / "gone", t / "B"}, foldersMode);
        window.onMessage = nullptr;
        window.destination = test::slash(t.folder(foldersMode ? "e-m" : "e-f"));
        const RecordedEvents run = request({t / "A", t / "gone", t / "B"}, foldersMode);
        std::vector<CopyFailures::Line> told;
        for (const JoinEvent& e : run.of(Type::Failed))
            told.push_back(e.failure);
        std::vector<std::string> toldLines = linesOf(told);
        // The destinations differ by name only.
        for (std::string& line : toldLines) {
            const std::string from = foldersMode ? "e-m" : "e-f", to = foldersMode ? "w-m" : "w-f";
            if (const size_t at = line.find(from); at != std::string::npos)
                line.replace(at, from.size(), to);
        }
        EXPECT_EQ(toldLines, shown) << (foldersMode ? "folders mode" : "files-only mode");
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[0].kind, CopyFailures::Kind::File);
        EXPECT_EQ(told[0].code, platform::CopyError::NotRegular);
        EXPECT_EQ(told[1].kind, CopyFailures::Kind::SourceNotFound);
        EXPECT_EQ(told[1].code, std::errc::no_such_file_or_directory);
        EXPECT_EQ(run.count(Type::EntryFailed), 0u) << "every failure here has a kind";
    }
}
#endif

// A dry run tells every decision and makes nothing; the real run then does what it told.
TEST_F(EventsTest, ADryRunTellsWhatTheRunThenDoes) {
    plantSources(Fifos::None);
    for (const bool foldersMode : {true, false}) {
        window.destination = test::slash(t.folder(foldersMode ? "d-m" : "d-f"));
        t.file(foldersMode ? "d-m/A/one.txt" : "d-f/one.txt", "there before");
        const std::string before = listing(t / (foldersMode ? "d-m" : "d-f"));
        const RecordedEvents dry = request({t / "A", t / "B"}, foldersMode, RunKind::Dry);
        EXPECT_EQ(listing(t / (foldersMode ? "d-m" : "d-f")), before) << "a dry run makes nothing";
        EXPECT_EQ(dry.count(Type::Copied) + dry.count(Type::Replaced) + dry.count(Type::Handed),
                  0u);
        const RecordedEvents real = request({t / "A", t / "B"}, foldersMode);
        using Action = PlannedCopy::Action;
        const size_t replaces = dry.planned(Action::Replace) + dry.planned(Action::Collide);
        EXPECT_EQ(dry.planned(Action::Copy), real.count(Type::Copied));
        EXPECT_EQ(replaces, real.count(Type::Replaced));
        EXPECT_EQ(dry.planned(Action::Skip), real.count(Type::Skipped));
    }
}
