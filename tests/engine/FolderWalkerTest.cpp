/*
 * Tests AddSubfolders, which extends a FolderList in place with every folder found below its
 * entries, level by level, after the entries already given. Each test builds a tree in a TempTree,
 * runs the walk and compares the list with what it should hold. The walk leaves out hidden
 * folders, missing or empty entries, and folders it has already reached through a link. Folders it
 * cannot read are reported once in a single JoinError after the walk, or passed to
 * WalkHooks::onUnreadable when one is set. WalkHooks::processEvents is called while it walks.
 */
#include "join/copy/FolderWalker.h"
#include "join/copy/JoinError.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace tandrel;
using tandrel::test::runningUnderWine;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

// Gives each path relative to root in generic form, so expectations use "/" on every system and
// keep the final separator, e.g. "A/x/".
std::vector<std::string> relative(const FolderList& list, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.lexically_relative(root).generic_string());
    return out;
}

} // namespace

TEST(FolderWalker, AppendsLevelByLevelAndLeavesTheListFirst) {
    TempTree t;
    t.folder("A/x/z/deep");
    t.folder("A/y");
    t.file("A/f.txt");
    FolderList list{slash(t / "A")};
    AddSubfolders(list);
    // A, x, y, z and deep make five; f.txt is a file and is never added.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], slash(t / "A"));
    // x and y come in listing order, then the next levels below them.
    auto names = relative(list, t.root());
    // The file system decides the listing order within a level, so the two first-level names are
    // sorted before they are compared.
    std::vector<std::string> level1{names[1], names[2]};
    std::sort(level1.begin(), level1.end());
    EXPECT_EQ(level1, (std::vector<std::string>{"A/x/", "A/y/"}));
    EXPECT_EQ(names[3], "A/x/z/");
    EXPECT_EQ(names[4], "A/x/z/deep/");
    for (const auto& p : list) // every folder path the walker builds ends in the separator
        EXPECT_EQ(p.native().back(), fs::path::preferred_separator);
}

TEST(FolderWalker, SkipsHiddenFoldersAndEverythingBelowThem) {
    TempTree t;
    t.folder("A/.h/below");
    t.hide("A/.h");
    t.folder("A/v");
    t.file("A/.hidden-file");
    FolderList list{slash(t / "A")};
    AddSubfolders(list);
    // Neither the hidden .h nor its child "below" appears; the hidden file was never a folder
    // candidate.
    EXPECT_EQ(relative(list, t.root()), (std::vector<std::string>{"A/", "A/v/"}));
}

#ifdef _WIN32
TEST(FolderWalker, OnWindowsTheAttributesHideAFolderNotItsName) {
    TempTree t;
    t.folder("A/marked/below");
    t.folder("A/system/below");
    t.folder("A/.dotted");
    const fs::path marked = t / "A/marked";
    const fs::path system = t / "A/system";
    ASSERT_TRUE(SetFileAttributesW(marked.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
    FolderList list{slash(t / "A")};
    AddSubfolders(list);
    // (Wine is told to show names beginning with "." as Windows does: tests/wine-session.sh.)
    EXPECT_EQ(relative(list, t.root()), (std::vector<std::string>{"A/", "A/.dotted/"}));
}
#endif

TEST(FolderWalker, EdgeListsStayAsTheyWere) {
    TempTree t;
    t.folder("lone");
    FolderList empty;
    AddSubfolders(empty);
    EXPECT_TRUE(empty.empty());
    // lone exists but is empty, so none of the three entries adds anything, and nothing is thrown.
    FolderList lone{slash(t / "lone"), t / "missing", fs::path()};
    AddSubfolders(lone);
    EXPECT_EQ(lone.size(), 3u) << "a missing folder or an empty entry adds nothing, silently";
}

TEST(FolderWalker, FolderWithoutFinalSeparatorIsWalkedLikeWithIt) {
    TempTree t;
    t.folder("S/sub/inner");
    FolderList bare{t / "S"};
    FolderList withSep{slash(t / "S")};
    AddSubfolders(bare);
    AddSubfolders(withSep);
    ASSERT_EQ(bare.size(), 3u);
    // Both lists must hold the same subfolder paths, so a bare start still yields paths that end
    // in the separator.
    EXPECT_EQ(bare[1], withSep[1]);
    EXPECT_EQ(bare[2], withSep[2]);
}

TEST(FolderWalker, LinkBackToAnAncestorIsNotEnteredAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "std::filesystem of mingw-w64 cannot make symbolic links (Windows wants a "
                    "privilege for them too)";
#endif
    TempTree t;
    t.folder("A/sub");
    fs::create_directory_symlink("..", t / "A/sub/up");
    fs::create_directory_symlink(t / "A", t / "A/sub/self");
    // Not a loop, but the same folder again: walked once, by whichever name comes first.
    fs::create_directory_symlink(t / "A/sub", t / "A/side");
    fs::create_symlink(t / "nowhere", t / "A/dangling");
    FolderList list{slash(t / "A")};
    AddSubfolders(list);
    auto names = relative(list, t.root());
    // up and self lead back to A, dangling leads nowhere, and side is sub again, so exactly one
    // path is added after A.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "A/");
    EXPECT_TRUE(names[1] == "A/side/" || names[1] == "A/sub/") << names[1];
}

TEST(FolderWalker, UnreadableFoldersDoNotEndTheWalk) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are POSIX";
#else
    TempTree t;
    t.folder("A/locked/below");
    t.folder("A/open/deeper");
    t.folder("A/shut");
    fs::permissions(t / "A/locked", fs::perms::none);
    fs::permissions(t / "A/shut", fs::perms::none);
    // The root is opened to everyone so the ordinary user can reach A, while locked and shut stay
    // unreadable.
    fs::permissions(t.root(), fs::perms::all);
    const std::string failed = tandrel::test::asOrdinaryUser([&]() -> std::string {
        // Without a hook: everything readable is appended, then one error names the rest.
        FolderList raised{slash(t / "A")};
        std::string message;
        try {
            AddSubfolders(raised);
        } catch (const JoinError& e) {
            message = e.what();
        }
        // Five entries: A, its three children locked, open and shut, and open/deeper; nothing
        // below locked can be listed.
        if (raised.size() != 5u)
            return "readable folders not all appended: " + std::to_string(raised.size());
        // rfind with position 0 tests that the message starts with the count line.
        if (message.rfind("2 folders could not be read:\r\n", 0) != 0 ||
            message.find("locked: Permission denied") == std::string::npos)
            return "no single report naming both: " + message;
        WalkHooks hooks;
        std::vector<fs::path> told;
        hooks.onUnreadable = [&](const fs::path& f, const std::string&) { told.push_back(f); };
        FolderList walked{slash(t / "A")};
        AddSubfolders(walked, hooks);
        // With the hook set, the same five folders are listed and the hook hears of both
        // unreadable ones.
        return walked.size() == 5u && told.size() == 2u ? "" : "the hook was not told";
    });
    EXPECT_EQ(failed, "");
#endif
}

TEST(FolderWalker, LetsTheWindowsEventsRun) {
    TempTree t;
    t.folder("A/b/c");
    WalkHooks hooks;
    int rounds = 0;
    hooks.processEvents = [&] { ++rounds; };
    FolderList list{slash(t / "A")};
    AddSubfolders(list, hooks);
    // A, b and c are three folders to read, so at least three calls are expected.
    EXPECT_GE(rounds, 3);
}
