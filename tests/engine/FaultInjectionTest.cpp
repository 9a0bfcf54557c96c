// The engine under hostile conditions: a full disk, an ordinary user's permissions, links,
// paths past the system's limit, and sources that change while the run reads them.

#include "join/command/JoinRun.h"
#include "join/copy/FileCopier.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>

using namespace tandrel;
using tandrel::test::asOrdinaryUser;
using tandrel::test::FakeWindow;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

// Plain substring search, used on the boxes' text and on the program's standard error.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs one whole join of the window's entries into its destination and returns how it ended. It
// uses the same zero duration that the source-changing test passes to JoinRun.
JoinRun::Outcome join(FakeWindow& window) {
    JoinRun run(window, std::chrono::milliseconds(0));
    return run.run();
}

// Every box's text, one after the other, to search in.
std::string allText(const FakeWindow& window) {
    std::string out;
    for (const auto& box : window.boxes)
        out += box.text + "\n" + box.details + "\n";
    return out;
}

// Walks the whole destination tree. It returns true at the first name that FileCopier counts as a
// temporary name, which catches a failed copy that left its partial file behind.
bool holdsTempFiles(const fs::path& root) {
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it)
        if (FileCopier::isTempName(it->path().filename().string()))
            return true;
    return false;
}

} // namespace

TEST(FaultInjection, DiskFullFailsThatFileKeepsTheOldTargetAndGoesOn) {
    TempTree t;
    t.file("src/a-big.bin", std::string(3u << 20, 'B'));
    t.file("src/b-small.txt", "small");
    t.file("dest/a-big.bin", "old content");
    // The shell ignores SIGXFSZ and caps the size of any file it writes at 1024 blocks, far below
    // the 3 MiB source. Writing the big file then fails with an error instead of killing the
    // program, while the five-byte file still fits.
    const std::string command =
        "bash -c 'trap \"\" XFSZ; ulimit -f 1024; exec \"$0\" \"$@\"' " TANDREL_JOIN_PATH
        " --files-only --dest '" +
        (t / "dest").string() + "' '" + (t / "src").string() + "' >'" + (t / "out.txt").string() +
        "' 2>'" + (t / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    // The program must exit normally with status 1, not die from a signal.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    // The failed copy must leave the existing target's old content in place.
    EXPECT_EQ(readFile(t / "dest/a-big.bin"), "old content");
    EXPECT_EQ(readFile(t / "dest/b-small.txt"), "small");
    EXPECT_EQ(readFile(t / "out.txt"), "") << "standard output is for records only";
    const std::string err = readFile(t / "err.txt");
    EXPECT_TRUE(contains(err, "tandrel-join: 1 file could not be copied:")) << err;
    EXPECT_TRUE(contains(err, "Done.\n")) << err;
    EXPECT_TRUE(contains(err, ", 1 failed, ")) << err;
    EXPECT_TRUE(contains(err, "a-big.bin: the file is too large for the destination")) << err;
    EXPECT_FALSE(holdsTempFiles(t / "dest"));
}

TEST(FaultInjection, PermissionsAsAnOrdinaryUser) {
    TempTree t;
    // Opens the test root to everyone so that the ordinary user can reach the tree at all.
    fs::permissions(t.root(), fs::perms::all);
    t.file("locked/secret.txt", "s");
    t.file("locked/open.txt", "o");
    fs::permissions(t / "locked/secret.txt", fs::perms::none);
    t.file("ro/sub/file.txt", "ro");
    // Removes every write bit from the ro tree. Its files can only be read, and its folders can
    // only be read and entered, so a copy must not need to change its source.
    for (const char* p : {"ro/sub/file.txt", "ro/sub", "ro"})
        fs::permissions(
            t / p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read |
                       (fs::is_directory(t / p)
                            ? fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec
                            : fs::perms::none));
    // No one may write into this folder, so folders mode cannot create its copy here.
    const fs::path closedDest = t.folder("closed-dest");
    fs::permissions(closedDest, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path dest = t.folder("dest");
    fs::permissions(dest, fs::perms::all);
    t.file("dest/open.txt", "read-only target");
    fs::permissions(t / "dest/open.txt", fs::perms::owner_read | fs::perms::others_read);

    // The checks run as an ordinary user, because root would pass every permission check. The
    // lambda returns the first failed check's text, or an empty string.
    const std::string failed = asOrdinaryUser([&]() -> std::string {
        FakeWindow window;
        window.foldersMode = false;
        window.destination = slash(dest);
        window.entries = {t / "locked", t / "ro"};
        join(window);
        const std::string text = allText(window);
        if (!contains(text, "secret.txt: Permission denied"))
            return "unreadable source not reported: " + text;
        if (!contains(text, "open.txt: the target file is read-only"))
            return "read-only target not reported: " + text;
        if (readFile(dest / "open.txt") != "read-only target")
            return "read-only target replaced";
        // Files-only mode drops the folder levels, so ro/sub/file.txt lands at the destination's
        // top.
        if (readFile(dest / "file.txt") != "ro")
            return "read-only source tree not copied in files-only mode";
        FakeWindow folders;
        folders.destination = closedDest;
        folders.entries = {t / "ro"};
        join(folders);
        if (folders.reports().size() != 1 || !contains(allText(folders), "Permission denied"))
            return "unwritable destination not reported once: " + allText(folders);
        // Clears the boxes so that only the next run's reports are counted.
        folders.boxes.clear();
        folders.destination = dest;
        join(folders);
        if (!folders.reports().empty() || readFile(dest / "ro/sub/file.txt") != "ro")
            return "read-only source tree not copied in folders mode: " + allText(folders);
        return {};
    });
    EXPECT_EQ(failed, "");
}

TEST(FaultInjection, LinksToThemselvesAndThroughLinks) {
    TempTree t;
    t.file("src/real.txt", "r");
    // A link that names itself never resolves, so reading it fails with "Too many levels of
    // symbolic links".
    fs::create_symlink("self", t / "src/self");
    fs::create_directory_symlink(t / "src", t / "via-link");
    FakeWindow window;
    window.destination = t.folder("dest");
    window.foldersMode = false;
    window.entries = {t / "via-link"};
    EXPECT_EQ(join(window), JoinRun::Outcome::Done);
    EXPECT_EQ(readFile(t / "dest/real.txt"), "r");
    EXPECT_TRUE(contains(allText(window), "self: Too many levels of symbolic links"))
        << allText(window);

    // Folders mode names the copy after the link; a destination reached through a link into
    // the source is still inside it.
    window.foldersMode = true;
    window.boxes.clear();
    join(window);
    EXPECT_EQ(readFile(t / "dest/via-link/real.txt"), "r");
    window.boxes.clear();
    // This destination resolves into the source it would copy. The run must refuse it with exactly
    // one report.
    window.destination = t / "via-link";
    join(window);
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_TRUE(contains(window.reports()[0].text, "cannot copy a folder into itself"));
}

// The name of level i of a chain that is far deeper than the longest path the system takes.
std::string deepName(int level) {
    // Each level is 199 copies of one letter plus one digit, 200 bytes in all. For example, level
    // 27 is 199 'b's followed by "7".
    return std::string(199, static_cast<char>('a' + level % 26)) + std::to_string(level % 10);
}

// Whether folder holds the chain of levels deepNames with file at its bottom, reading it one
// level at a time as no whole path can.
std::string chainEnd(const fs::path& folder, int levels, const std::string& file) {
    // Moves the working directory down one level at a time, so every path used is a single name.
    // It returns to the start directory whatever happens, and gives "<no level …>" with the error
    // message if a level is missing.
    const fs::path start = fs::current_path();
    std::error_code ec;
    fs::current_path(folder, ec);
    for (int level = 0; level < levels && !ec; ++level)
        fs::current_path(deepName(level), ec);
    const std::string content = ec ? "<no level " + ec.message() + ">" : readFile(file);
    fs::current_path(start);
    return content;
}

TEST(FaultInjection, TreesDeeperThanThePathLimitAreCopiedInFull) {
    TempTree t;
    const fs::path top = t.folder("deep");
    const fs::path start = fs::current_path();
    // 25 levels of 200 bytes, plus a slash each, make about 5,025 bytes of path.
    const int levels = 25; // about 5,000 bytes of path, past the limit of 4,096
    // Each level is created from inside its parent, because the full path would pass the limit
    // partway down.
    fs::current_path(top); // build level by level, each path short and relative
    for (int level = 0; level < levels; ++level) {
        fs::create_directory(deepName(level));
        fs::current_path(deepName(level));
    }
    tandrel::test::writeFile("bottom.txt", "deep");
    fs::current_path(start);
    for (bool foldersMode : {false, true}) {
        FakeWindow window;
        window.foldersMode = foldersMode;
        window.destination = t.folder(foldersMode ? "dest-folders" : "dest-files");
        window.entries = {top};
        EXPECT_EQ(join(window), JoinRun::Outcome::Done);
        // Checks the exact number of texts the window received, which differs between the two
        // modes.
        EXPECT_EQ(window.texts().size(), foldersMode ? 2u : 1u) << allText(window);
        if (foldersMode)
            EXPECT_EQ(chainEnd(window.destination / "deep", levels, "bottom.txt"), "deep");
        else
            EXPECT_EQ(readFile(window.destination / "bottom.txt"), "deep");
    }
    // Too deep for the library's own removal.
    EXPECT_EQ(
        std::system(
            ("rm -rf '" + top.string() + "' '" + (t / "dest-folders").string() + "'").c_str()),
        0);
}

TEST(FaultInjection, SourceChangingDuringTheRunIsReportedOrCopied) {
    TempTree t;
    for (int i = 0; i < 6; ++i)
        t.file("src/f" + std::to_string(i), "x");
    const fs::path grows = t.file("src/grows.log", "start");
    FakeWindow window;
    window.foldersMode = false;
    window.destination = t.folder("dest");
    window.entries = {t / "src"};
    // Listed, and copying: the first copy to start takes the others away, and the log grows
    // while it is copied.
    std::mutex once;
    // Set by the first copy to start, so the six files are removed once. Later copies only append
    // to the log.
    bool removed = false;
    JoinRun run(window, std::chrono::milliseconds(0));
    // The hook runs on the worker threads, hence the lock around both the removal and the append.
    run.pipeline().beforeEachCopy = [&] {
        std::lock_guard<std::mutex> lock(once);
        if (!removed)
            for (int i = 0; i < 6; ++i)
                fs::remove(t / ("src/f" + std::to_string(i)));
        removed = true;
        // Every copy start appends "+", so the log can grow while its own copy is being read.
        std::FILE* log = std::fopen(grows.c_str(), "a");
        std::fputs("+", log);
        std::fclose(log);
    };
    EXPECT_EQ(run.run(), JoinRun::Outcome::Done);
    size_t copied = 0;
    for (int i = 0; i < 6; ++i)
        copied += fs::exists(t / ("dest/f" + std::to_string(i))) ? 1 : 0;
    const std::string text = allText(window);
    // At least one of the six must have vanished before it was copied.
    EXPECT_LT(copied, 6u);
    const size_t vanished = 6 - copied;
    // The headline uses "file" for exactly one failure and "files" otherwise, for example "2 files
    // could not be copied".
    EXPECT_TRUE(contains(text, std::to_string(vanished) + (vanished == 1 ? " file" : " files") +
                                   " could not be copied"))
        << text;
    EXPECT_TRUE(contains(text, "No such file or directory")) << text;
    // Only the first five bytes are checked, since the appended "+" marks may or may not be in the
    // copy.
    EXPECT_EQ(readFile(t / "dest/grows.log").substr(0, 5), "start");
    // The run still ends with "Done." after the failures.
    EXPECT_EQ(window.texts().back(), "Done.");
    EXPECT_FALSE(holdsTempFiles(t / "dest"));
}

#endif
