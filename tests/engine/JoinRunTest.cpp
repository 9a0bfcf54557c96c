/*
 * These tests drive JoinRun through a fixture whose FakeWindow supplies the entries, destination
 * and mode, and records every box, progress value and pointer change. The onMessage hook fires
 * when a box is shown and onEvents when the run processes events, so a test can change the list,
 * mode or destination partway through a run. The cases cover early ends, the bar and pointer
 * across a run, and merging and flattening in each mode. They also check that error reports let
 * the run go on, that a second start is refused, that a shrinking list is handled, and that the
 * order in which threaded copies receive files matches the dry run.
 */
#include "join/command/JoinRun.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>
#include <utility>

using namespace tandrel;
using tandrel::test::FakeWindow;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

using JoinRunTest = tandrel::test::JoinFixture;

} // namespace

// The empty list is checked before the destination: a missing destination with no entries still
// gives NoFolders. After that, a missing path, a plain file and an empty path all give
// NoDestination. Neither early end touches the pointer or the bar.
TEST_F(JoinRunTest, EarlyEndsTouchNeitherPointerNorBar) {
    window.destination = t / "missing";
    EXPECT_EQ(run(), JoinRun::Outcome::NoFolders);
    ASSERT_EQ(window.boxes.size(), 1u) << "an empty list says only that";
    EXPECT_EQ(window.boxes[0].text, "No folders added.");
    EXPECT_EQ(window.boxes[0].style, BoxStyle::Plain);
    EXPECT_EQ(window.boxes[0].title, "Tandrel");

    window.entries = {t.folder("src")};
    const fs::path notFolders[] = {t / "missing", t.file("a-file"), fs::path()};
    for (const fs::path& destination : notFolders) {
        window.boxes.clear();
        window.destination = destination;
        EXPECT_EQ(run(), JoinRun::Outcome::NoDestination);
        ASSERT_EQ(window.boxes.size(), 1u);
        // The box text is compared word for word, so its wording must not change.
        EXPECT_EQ(window.boxes[0].text, "Destination folder does not exists.");
        EXPECT_EQ(window.boxes[0].style, BoxStyle::Exclamation);
    }
    EXPECT_TRUE(window.pointers.empty());
    EXPECT_TRUE(window.progress.empty());
}

// The hook records the bar and pointer while the Done box is up: 100 and hourglass. Only after the
// box closes are they reset to 0 and default.
TEST_F(JoinRunTest, BarFollowsTheEntriesAndPointerIsHourglassUntilDoneIsClosed) {
    window.entries = {t.folder("a"), t.folder("b"), t.folder("c")};
    window.foldersMode = false;
    double barAtDone = -1;
    Pointer pointerAtDone = Pointer::Default;
    window.onMessage = [&](const Message& m) {
        if (m.text == "Done.") {
            barAtDone = window.bar;
            pointerAtDone = window.pointer;
        }
    };
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    // Three entries move the bar by a third each: 33.3, 66.7, then 100. The fourth value is the
    // reset to 0.
    ASSERT_EQ(window.progress.size(), 4u);
    EXPECT_DOUBLE_EQ(window.progress[0], 100.0 / 3);
    EXPECT_DOUBLE_EQ(window.progress[1], 200.0 / 3);
    EXPECT_DOUBLE_EQ(window.progress[2], 100.0);
    EXPECT_EQ(barAtDone, 100.0);
    EXPECT_EQ(pointerAtDone, Pointer::Hourglass);
    EXPECT_EQ(window.bar, 0.0);
    EXPECT_EQ(window.pointer, Pointer::Default);
    EXPECT_EQ(window.texts(), (std::vector<std::string>{"Done."}));
}

// Both entries are named Photos, so folders mode merges them into dest/Photos beside what is
// already there. both.jpg comes from D, the later entry. Folders mode keeps the empty folder, the
// hidden file and the "~$" name.
TEST_F(JoinRunTest, FoldersModeMergesSameNamesAndTheLaterEntryWins) {
    t.file("C/A/Photos/one.jpg", "C1");
    t.file("C/A/Photos/both.jpg", "from C");
    t.folder("C/A/Photos/empty");
    t.file("C/A/Photos/~$budget.xlsx");
    t.file("C/A/Photos/.hidden");
    t.file("D/B/Photos/both.jpg", "from D");
    t.file("D/B/Photos/sub/two.jpg");
    t.file("dest/Photos/already-there.txt");
    // The first entry carries a final separator, yet its box shows the path without one.
    window.entries = {slash(t / "C/A/Photos"), t / "D/B/Photos"};
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(dest(), "Photos/ Photos/.hidden Photos/already-there.txt Photos/both.jpg "
                      "Photos/empty/ Photos/one.jpg Photos/sub/ Photos/sub/two.jpg "
                      "Photos/~$budget.xlsx");
    EXPECT_EQ(readFile(t / "dest/Photos/both.jpg"), "from D");
    // One box per entry, its path without the final separator, before it is copied; then Done.
    EXPECT_EQ(window.texts(), (std::vector<std::string>{(t / "C/A/Photos").string(),
                                                        (t / "D/B/Photos").string(), "Done."}));
}

// Files-only mode writes every file directly into dest. It skips names starting with "~" but keeps
// a~b.txt. It copies .hidden but nothing under the hidden folder .secret, and an empty folder adds
// nothing. When report.txt appears twice, the copy from sub is walked later and wins.
TEST_F(JoinRunTest, FilesOnlyModeCopiesFlatInWalkOrderAndSkipsTildeNames) {
    t.file("E1/report.txt", "top");
    t.file("E1/sub/report.txt", "sub");
    t.file("E1/sub/deeper/x.txt");
    t.file("E1/~$budget.xlsx");
    t.file("E1/~tmp01.dat");
    t.file("E1/a~b.txt");
    t.file("E1/.hidden");
    t.file("E1/.secret/below.txt");
    t.hide("E1/.secret");
    t.folder("E1/empty");
    t.file("E2/only-in-2.txt");
    window.entries = {slash(t / "E1"), t / "E2"};
    window.foldersMode = false;
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(dest(), ".hidden a~b.txt only-in-2.txt report.txt x.txt");
    EXPECT_EQ(readFile(t / "dest/report.txt"), "sub") << "the subfolder is copied after its parent";

    // Once E2 also has report.txt, the second entry's copy is written last.
    t.file("E2/report.txt", "entry two");
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(readFile(t / "dest/report.txt"), "entry two") << "the later entry wins";
}

// The hook switches to files-only mode while m1's box is up. m1 is still copied as a folder, so
// its mode is already fixed by then, and m2 is copied flat under the new mode.
TEST_F(JoinRunTest, ModeIsReadAfreshForEachEntry) {
    t.file("m1/f1.txt");
    t.file("m2/f2.txt");
    window.entries = {t / "m1", t / "m2"};
    window.onMessage = [&](const Message& m) {
        if (m.text == (t / "m1").string())
            window.foldersMode = false; // the user switches mode while the first box is up
    };
    run();
    EXPECT_EQ(dest(), "f2.txt m1/ m1/f1.txt");
}

// The missing middle entry raises a report and the third entry is still joined.
TEST_F(JoinRunTest, FailedFolderCopyIsReportedAndTheRunGoesOn) {
    t.file("one/a.txt");
    t.file("three/c.txt");
    window.entries = {t / "one", t / "two-is-missing/", t / "three"};
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(dest(), "one/ one/a.txt three/ three/c.txt");
    const auto reports = window.reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& text = reports[0].text;
    // The report ends with a fixed location, then file1 and Text2 fields separated by bare CRs,
    // holding the entry and the destination.
    EXPECT_NE(text.find("\r\nin Tandrel7/12/2013.Form1.PushButton2_Click at line 132\r\r"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nfile1:" + (t / "two-is-missing").string() +
                        "\rText2: " + window.destination.string()),
              std::string::npos)
        << text;
    EXPECT_EQ(window.texts().back(), "Done.");
}

// std::exchange makes the hook throw only on its first call, before any entry is read. The
// report's file1 field is therefore empty, and the run still goes on to copy x.
TEST_F(JoinRunTest, ReportBeforeTheFirstEntryShowsAnEmptySource) {
    t.file("x/f.txt");
    window.entries = {t / "x"};
    bool first = true;
    window.onEvents = [&] {
        if (std::exchange(first, false))
            throw std::runtime_error("events failed");
    };
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    const auto reports = window.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text.substr(0, 15), "events failed\r\n");
    EXPECT_NE(reports[0].text.find("at line 118"), std::string::npos);
    const std::string tail = "\r\n\r\nfile1:\rText2: " + window.destination.string();
    EXPECT_EQ(reports[0].text.substr(reports[0].text.size() - tail.size()), tail);
    EXPECT_EQ(dest(), "x/ x/f.txt") << "the entry is still joined after the report";
}

// Before any box, the events hook points the destination below a plain file, so creating it fails
// and is reported. When the entry's box appears, onMessage restores the good folder, and the same
// entry is then copied.
TEST_F(JoinRunTest, FolderThatCannotBeCreatedIsReportedAndTheSameEntryStillCopied) {
    t.file("y/f.txt");
    window.entries = {t / "y"};
    window.onMessage = [&](const Message& m) {
        if (m.text == (t / "y").string())
            window.destination = slash(t / "dest"); // back to a good folder before the copy
    };
    window.onEvents = [&] {
        if (window.destination == slash(t / "dest") && window.boxes.empty())
            window.destination = t.file("blocker") / "sub"; // a file stands in the path
    };
    run();
    const auto reports = window.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("at line 130"), std::string::npos);
    EXPECT_EQ(dest(), "y/ y/f.txt");
}

// A second JoinRun started on the same window from inside the first returns Ignored and shows
// nothing of its own.
TEST_F(JoinRunTest, SecondStartWhileARunIsAtWorkIsIgnored) {
    t.file("s/f.txt");
    window.entries = {t / "s"};
    window.foldersMode = false;
    JoinRun::Outcome nested = JoinRun::Outcome::Done;
    window.onEvents = [&] {
        JoinRun again(window);
        nested = again.run();
    };
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(nested, JoinRun::Outcome::Ignored);
    EXPECT_EQ(window.texts(), (std::vector<std::string>{"Done."}));
}

// The events hook trims the list to one entry while the run is working. The run's step to the
// second index fails with "Index out of bounds", and q is never copied. The report shows the entry
// text the run still holds, which is p's.
TEST_F(JoinRunTest, ListShrinkingUnderTheRunNeverJoinsAnEntryTwice) {
    t.file("p/1.txt");
    t.file("q/2.txt");
    window.entries = {t / "p", t / "q"};
    window.foldersMode = false;
    window.onEvents = [&] { window.entries.resize(1); };
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    EXPECT_EQ(dest(), "1.txt");
    const auto reports = window.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("Index out of bounds\r\n"), std::string::npos);
    EXPECT_NE(reports[0].text.find("at line 124"), std::string::npos);
    // The report shows the text the run still holds: the previous entry's.
    EXPECT_NE(reports[0].text.find("file1:" + (t / "p").string() + "\r"), std::string::npos)
        << reports[0].text;
    EXPECT_EQ(window.progress[1], 100.0) << "the bar never passes its end";
}

// A verbose run names each file as it is handed to the copies: in the order the dry run walks,
// however the copying threads are slowed, with the paths the dry run names.
TEST_F(JoinRunTest, HandedFilesFollowTheSingleThreadOrderInBothModes) {
    // A/~skip is planned as a copy only in folders mode, so five files are handed in folders mode
    // and four in files-only mode.
    for (const char* name : {"A/one", "A/sub/two", "A/sub/deeper/three", "A/~skip", "B/one"})
        t.file(name, name);
    // A fixed seed keeps the 0 to 2 ms pauses repeatable while still varying how the workers
    // interleave.
    std::mt19937 random(20);
    std::mutex randomLock; // the hook runs on every worker at once
    for (const bool foldersMode : {true, false}) {
        // The dry run's Planned events, minus skips, give the expected order. The real run's
        // Handed events must match them pair for pair.
        std::vector<std::pair<fs::path, fs::path>> planned, handed;
        for (const JoinEvent& e :
             request({t / "A", t / "B"}, foldersMode, RunKind::Dry).of(JoinEvent::Type::Planned))
            if (e.file.action != PlannedCopy::Action::Skip)
                planned.emplace_back(e.file.source, e.file.target);
        const test::RecordedEvents real =
            request({t / "A", t / "B"}, foldersMode, RunKind::Real, [&](JoinEngine& r) {
                r.pipeline().beforeEachCopy = [&] {
                    std::unique_lock<std::mutex> lock(randomLock);
                    const auto pause = std::chrono::milliseconds(random() % 3);
                    // The lock is released before sleeping so the workers pause in parallel rather
                    // than one after another.
                    lock.unlock();
                    std::this_thread::sleep_for(pause);
                };
            });
        for (const JoinEvent& e : real.of(JoinEvent::Type::Handed))
            handed.emplace_back(e.file.source, e.file.target);
        EXPECT_EQ(handed, planned) << (foldersMode ? "folders mode" : "files-only mode");
        EXPECT_EQ(handed.size(), foldersMode ? 5u : 4u) << "only files-only mode skips \"~\"";
    }
}
