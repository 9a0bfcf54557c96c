// The one walk behind folders mode, files-only mode and "Add All Subfolders": its link rule and
// its same-name rule, seen through the three of them.

#include "join/command/JoinRun.h"
#include "join/copy/FolderWalker.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tandrel;
using tandrel::test::contains;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::slash;
using TreeJoinTest = tandrel::test::JoinFixture;

#ifndef _WIN32

namespace {

std::vector<std::string> subfoldersOf(const fs::path& root) {
    FolderList list{slash(root)};
    AddSubfolders(list);
    std::vector<std::string> out;
    for (size_t i = 1; i < list.size(); ++i)
        out.push_back(list[i].lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A folder and six links to it, beside it: the links are not followed, and the folder is copied
// (or listed) at its own place, once, whatever order the folder lists them in.
TEST_F(TreeJoinTest, FolderWithLinksBesideItKeepsItsOwnPlaceInEveryMode) {
    t.file("R/real/inner/f.txt", "real");
    t.file("R/top.txt", "top");
    for (int i = 1; i <= 6; ++i)
        fs::create_directory_symlink("real", t / ("R/l" + std::to_string(i)));
    fs::create_directory_symlink("../real/inner", t / "R/real/deep"); // inside, from below

    EXPECT_EQ(subfoldersOf(t / "R"), (std::vector<std::string>{"real/", "real/inner/"}));

    join({t / "R"}, true);
    EXPECT_EQ(dest(), "R/ R/real/ R/real/inner/ R/real/inner/f.txt R/top.txt");
    const std::string folders = allText();
    EXPECT_FALSE(contains(folders, "skipped")) << folders;
    EXPECT_TRUE(contains(folders, "7 links to folders inside it were not followed")) << folders;
    EXPECT_EQ(window.boxes.back().text, "Done.");

    fs::remove_all(t / "dest");
    t.folder("dest");
    join({t / "R"}, false);
    EXPECT_EQ(dest(), "f.txt top.txt");
    EXPECT_TRUE(contains(allText(), "7 links to folders inside it were not followed"));
    EXPECT_EQ(box("could not"), nullptr) << allText();
}

// A link that leads out of the entry is followed, and the folder it leads to is copied once
// however many links lead there; a link back to a folder that holds it is refused.
TEST_F(TreeJoinTest, LinksOutAreFollowedOnceAndLoopsAreRefused) {
    t.file("outside/o.txt", "out");
    t.file("R/sub/s.txt", "sub");
    fs::create_directory_symlink(t / "outside", t / "R/out1");
    fs::create_directory_symlink(t / "outside", t / "R/sub/out2");
    fs::create_directory_symlink("..", t / "R/sub/back");

    const auto listed = subfoldersOf(t / "R");
    EXPECT_EQ(listed.size(), 2u) << "sub/ and one way to outside/";
    EXPECT_TRUE(std::count(listed.begin(), listed.end(), "sub/")) << listed.size();

    join({t / "R"}, false);
    EXPECT_EQ(dest(), "o.txt s.txt");
    EXPECT_EQ(box("could not"), nullptr) << allText();

    fs::remove_all(t / "dest");
    t.folder("dest");
    join({t / "R"}, true);
    EXPECT_EQ(readFile(t / "dest/R/out1/o.txt"), "out");
    EXPECT_FALSE(fs::exists(t / "dest/R/sub/out2")) << "the outside folder came in twice";
    EXPECT_FALSE(fs::exists(t / "dest/R/sub/back"));
    const std::string report = allText();
    EXPECT_TRUE(contains(report, "2 folders were skipped")) << report;
    EXPECT_TRUE(contains(report, "R/sub/back: the folder was reached before")) << report;
}

// Files-only mode writes each target name once, with the file a copy of every file in turn would
// have left there, and reports and counts just what that copy would have: an unreadable last
// file gives way to the one before it, and an unreadable earlier file still fails in its place.
TEST_F(TreeJoinTest, EachNameIsWrittenOnceWithWhatCopyingInTurnWouldLeave) {
    t.file("src/A/x.txt", "a1");
    t.file("src/A/s1/x.txt", "a2");
    t.file("src/A/s1/s2/x.txt", "a3"); // deeper: later in the walk whatever the listing order
    t.file("src/A/y.txt", "y1");
    t.file("src/A/s1/y.txt", "y2");
    t.file("src/A/z.txt", "z1");
    t.file("src/A/s1/z.txt", "z2");
    fs::permissions(t / "src/A/s1/y.txt", fs::perms::none);
    fs::permissions(t / "src/A/z.txt", fs::perms::none);
    fs::permissions(t.root(), fs::perms::all);
    fs::permissions(t / "dest", fs::perms::all);
    const std::string failed = tandrel::test::asOrdinaryUser([&]() -> std::string {
        std::atomic<int> copies{0};
        join({t / "src/A"}, false,
             [&](JoinRun& run) { run.pipeline().beforeEachCopy = [&] { ++copies; }; });
        const JoinTally done = counted;
        std::string why;
        if (copies != 4) // x once; y's last, then the one before; z once
            why += "copies made: " + std::to_string(copies) + "\n";
        if (readFile(t / "dest/x.txt") != "a3" || readFile(t / "dest/y.txt") != "y1" ||
            readFile(t / "dest/z.txt") != "z2")
            why += "left: " + readFile(t / "dest/x.txt") + " " + readFile(t / "dest/y.txt") + " " +
                   readFile(t / "dest/z.txt") + "\n";
        // Collisions are copies that replaced one made before in the run: x's second and third;
        // y's second failed, and z's first failed, so z's second replaced nothing of the run.
        if (done.copied != 3 || done.replaced != 2 || done.collided != 2 || done.bytes != 10)
            why += "counts: " + std::to_string(done.copied) + " " + std::to_string(done.replaced) +
                   " " + std::to_string(done.collided) + " " + std::to_string(done.bytes) + "\n";
        const std::string text = allText();
        const size_t z = text.find("src/A/z.txt: Permission denied");
        const size_t y = text.find("src/A/s1/y.txt: Permission denied");
        if (!contains(text, "2 files could not be copied") || z == std::string::npos ||
            y == std::string::npos || z > y)
            why += "report: " + text;
        return why;
    });
    EXPECT_EQ(failed, "");
}

// Something that is not a regular file under a name gives way as an unreadable file does: as the
// last of its name the file before it is copied instead; before the last, the FIFO still fails
// in its place, as a copy of every file in turn would have had it.
TEST_F(TreeJoinTest, FifoUnderASharedNameGivesWayAsCopyingInTurnWould) {
    t.file("src/A/n.txt", "first");
    t.file("src/A/s/m.txt", "last");
    t.folder("src/A/s");
    ASSERT_EQ(::mkfifo((t / "src/A/s/n.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((t / "src/A/m.txt").c_str(), 0644), 0);
    join({t / "src/A"}, false);
    EXPECT_EQ(readFile(t / "dest/n.txt"), "first");
    EXPECT_EQ(readFile(t / "dest/m.txt"), "last");
    const std::string text = allText();
    const size_t m = text.find("src/A/m.txt: not a regular file");
    const size_t n = text.find("src/A/s/n.txt: not a regular file");
    EXPECT_TRUE(contains(text, "2 files could not be copied")) << text;
    EXPECT_TRUE(m != std::string::npos && n != std::string::npos && m < n) << text;
    EXPECT_EQ(counted.copied + counted.replaced, 2u);
}

#endif

// Where the destination tells names apart by case only, as Windows does, README.md and
// readme.md are one target: the later file wins however the workers are timed, and the dry run
// foretells every collision the real run has.
TEST_F(TreeJoinTest, DryRunForetellsTheCollisionsTheRealRunHas) {
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        t.file("src/A/README" + n + ".md", "earlier");
        t.file("src/A/sub/Readme" + n + ".md", "in between");
        t.file("src/B/readme" + n + ".MD", "later");
    }
    const std::uint64_t foretold = request({t / "src/A", t / "src/B"}, false, RunKind::Dry)
                                       .planned(PlannedCopy::Action::Collide);
    std::mt19937 random(11);
    std::mutex randomLock;
    join({t / "src/A", t / "src/B"}, false, [&](JoinRun& real) {
        real.pipeline().beforeEachCopy = [&] {
            std::unique_lock<std::mutex> lock(randomLock);
            const auto pause = std::chrono::microseconds(random() % 2000);
            lock.unlock();
            std::this_thread::sleep_for(pause);
        };
    });
    const JoinTally done = counted;
    EXPECT_EQ(done.collided, foretold);
    EXPECT_EQ(done.copied + done.replaced, 18u);
#ifdef _WIN32
    EXPECT_EQ(foretold, 12u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readFile(t / ("dest/readme" + std::to_string(i) + ".md")), "later") << i;
#else
    EXPECT_EQ(foretold, 0u) << "this file system tells the names apart";
#endif
}
