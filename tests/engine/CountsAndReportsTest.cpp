// What a run says it did must be what it did: counts equal to what copying every file in turn
// would have done, and one way of saying each thing in both modes.

#include "join/command/JoinRun.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/SlowShareMount.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>

#include <algorithm>

using namespace tandrel;
using tandrel::test::contains;

namespace {

struct CountsAndReports : tandrel::test::JoinFixture {};

} // namespace

// Nothing can be written: no copy replaced another, whatever names the files share.
TEST_F(CountsAndReports, NoCollisionIsCountedWhereNothingWasCopied) {
    t.file("S/a", "1");
    t.file("S/sub/a", "2");
    t.file("S/sub/deeper/a", "3");
    fs::permissions(t.root(), fs::perms::all);
    fs::permissions(t / "dest", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string failed = test::asOrdinaryUser([&]() -> std::string {
        join({t / "S"}, false);
        const JoinTally done = counted;
        if (done.copied + done.replaced + done.collided != 0)
            return "counted " + std::to_string(done.copied) + " copied, " +
                   std::to_string(done.replaced) + " replaced, " + std::to_string(done.collided) +
                   " colliding, where nothing was written\n" + allText();
        return contains(allText(), "could not be written") ? "" : "not said: " + allText();
    });
    EXPECT_EQ(failed, "");
}

// A link back to a folder that holds it copies nothing new: both modes say so alike, as a
// folder skipped, and end alike.
TEST_F(CountsAndReports, LinkBackToAFolderThatHoldsItIsSaidAlikeInBothModes) {
    t.file("S/a/f", "x");
    fs::create_directory_symlink("..", t / "S/a/up");
    std::string said[2];
    int status[2] = {0, 0};
    for (bool foldersMode : {true, false}) {
        join({t / "S"}, foldersMode);
        said[foldersMode] = allText();
        const test::Result result = test::runJoin(
            t, {foldersMode ? "-q" : "-qf", "-d",
                t.folder(foldersMode ? "cli-m" : "cli-f").string(), (t / "S").string()});
        status[foldersMode] = result.status;
        EXPECT_TRUE(contains(result.err, "up: the folder was reached before through a link"))
            << result.err;
    }
    for (const std::string& text : said)
        EXPECT_TRUE(contains(text, (t / "S/a/up").string() +
                                       ": the folder was reached before through a link; not "
                                       "copied again"))
            << text;
    EXPECT_EQ(status[0], status[1]);
}

// A destination that refuses to set modes and times (a share through FUSE): the note counts
// every copy that lost them, among them those that a copy in turn would have made and that
// files-only mode only looked at, as the counts do.
TEST_F(CountsAndReports, TheNoteOfModesNotKeptCountsTheCopiesInTurn) {
    const test::SlowShareMount share(t, "share", "--refuse-setattr");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    t.file("S/a.txt", "first");
    t.file("S/sub/a.txt", "second");
    t.file("S/sub/a2.txt", "other");
    window.destination = test::slash(share.mount);
    const test::RecordedEvents run = request({t / "S"}, false);
    EXPECT_EQ(run.count(JoinEvent::Type::Copied), 2u);
    EXPECT_EQ(run.count(JoinEvent::Type::Replaced), 1u);
    const std::vector<JoinEvent> notes = run.of(JoinEvent::Type::Note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(contains(notes[0].text, "the permissions or times of 3 copies could not be set"))
        << notes[0].text;
    EXPECT_EQ(run.count(JoinEvent::Type::Failed), 0u);
    EXPECT_EQ(test::readFile(share.mount / "a.txt"), "second");
    EXPECT_EQ(test::readFile(share.mount / "a2.txt"), "other");
}

// Two sources of one name fill one folder: the dry run foretells the replacement the real run
// makes, though the folder is not there yet when it looks.
TEST_F(CountsAndReports, DryRunInFoldersModeForetellsWhatASecondSourceReplaces) {
    t.file("p1/Photos/pic.jpg", "first");
    t.file("p2/Photos/pic.jpg", "second");
    t.file("p2/Photos/other.jpg", "other");
    const test::RecordedEvents dry =
        request({t / "p1/Photos", t / "p2/Photos"}, true, RunKind::Dry);
    EXPECT_EQ(dry.planned(PlannedCopy::Action::Copy), 2u);
    EXPECT_EQ(dry.planned(PlannedCopy::Action::Replace), 1u);
    join({t / "p1/Photos", t / "p2/Photos"}, true);
    EXPECT_EQ(counted.copied, 2u);
    EXPECT_EQ(counted.replaced, 1u);
    EXPECT_EQ(test::readFile(t / "dest/Photos/pic.jpg"), "second");
}

// Names holding line breaks, tabs and escapes: one line for each failure on standard error,
// names escaped field by field, and the count the closing line gives equal to the lines.
TEST_F(CountsAndReports, NamesWithLineBreaksGiveOneLineForEachFailure) {
    t.folder("S");
    for (const char* name : {"plain", "a\nb", "c\rd", "t\tu", "e\x1b[2Jf"})
        ASSERT_EQ(::mkfifo((t / "S" / name).c_str(), 0644), 0) << name;
    for (const char* mode : {"-f", "--dest"}) {
        const std::string dest = t.folder(std::string("cli") + mode).string();
        std::vector<std::string> args{"-d", dest, (t / "S").string()};
        if (std::string(mode) == "-f")
            args.insert(args.begin(), mode);
        const test::Result result = test::runJoin(t, args);
        const std::string& err = result.err;
        size_t listed = 0;
        for (size_t at = 0; (at = err.find("\ntandrel-join:   ", at)) != std::string::npos; ++at)
            ++listed;
        EXPECT_EQ(listed, 5u) << mode << ":\n" << err;
        EXPECT_TRUE(contains(err, "5 files could not be copied")) << err;
        EXPECT_TRUE(contains(err, ", 5 failed, ")) << err;
        EXPECT_TRUE(contains(err, "a\\x0ab: not a regular file")) << err;
        EXPECT_TRUE(contains(err, "c\\x0dd: not a regular file")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\x1b'), 0)
            << "an escape reached the terminal";
        EXPECT_EQ(result.status, 1);
    }
}

#endif
