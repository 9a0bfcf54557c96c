// Trees built the way a hostile user would: links that lead into a source or back into the
// destination, swaps while the run works, set-ID programs, private folders, sparse files, FIFOs
// and devices, fan-outs of links and chains far deeper than the path limit.

#include "join/command/JoinRun.h"
#include "join/copy/FileCopier.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/FolderChain.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

using namespace tandrel;
using tandrel::test::FakeWindow;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

using tandrel::test::contains;

struct Hostile : tandrel::test::JoinFixture {
    void join(std::vector<fs::path> entries, bool foldersMode) {
        EXPECT_EQ(JoinFixture::join(std::move(entries), foldersMode), JoinRun::Outcome::Done);
    }
    mode_t modeOf(const fs::path& path) const {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

} // namespace

TEST_F(Hostile, LinkInTheDestinationNeverLeadsAWriteIntoASource) {
    t.file("src/A/two/x", "source's own");
    t.file("src/A/one/x", "new");
    t.folder("dest/A");
    fs::create_directory_symlink(t / "src/A/two", t / "dest/A/one");
    join({t / "src/A"}, true);
    EXPECT_EQ(readFile(t / "src/A/two/x"), "source's own");
    ASSERT_EQ(window.reports().size(), 1u) << allText();
    EXPECT_TRUE(contains(window.reports()[0].text, "1 folder could not be created; the first: "));
    EXPECT_TRUE(contains(window.reports()[0].details, "a link stands in the folder's place"));
    EXPECT_TRUE(fs::is_symlink(t / "dest/A/one")) << "the link itself is left alone";

    // A link where a file is to be replaced is replaced itself, never followed.
    t.file("src/B/f", "new");
    t.file("outside/f", "outside");
    t.folder("dest/B");
    fs::create_symlink(t / "outside/f", t / "dest/B/f");
    join({t / "src/B"}, true);
    EXPECT_EQ(readFile(t / "outside/f"), "outside");
    EXPECT_FALSE(fs::is_symlink(t / "dest/B/f"));
    EXPECT_EQ(readFile(t / "dest/B/f"), "new");
}

TEST_F(Hostile, LinkInASourceBackToTheDestinationIsNotEntered) {
    t.file("src/A/f", "f");
    fs::create_directory_symlink(t / "dest", t / "src/A/back");
    fs::create_directory_symlink(t / "dest/A", t / "src/A/into-copy");
    join({t / "src/A"}, true);
    EXPECT_EQ(listing(t / "dest"), "A/ A/f");
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_TRUE(contains(window.reports()[0].text, "2 folders were skipped"));
    EXPECT_TRUE(contains(window.reports()[0].details, "back: cannot copy a folder into itself"));

    join({t / "src/A"}, false);
    EXPECT_EQ(listing(t / "dest"), "A/ A/f f");
    EXPECT_TRUE(contains(allText(), "back: cannot copy a folder into itself"));
}

TEST_F(Hostile, DestinationFolderSwappedForALinkMidRunTakesNoWrite) {
    for (int i = 0; i < 20; ++i)
        t.file("src/A/sub/f" + std::to_string(i), "x");
    t.folder("dest/A/sub");
    const fs::path outside = t.folder("outside");
    bool swapped = false;
    window.onEvents = [&] {
        if (swapped || !fs::exists(t / "dest/A/sub"))
            return;
        fs::rename(t / "dest/A/sub", t / "moved-away");
        fs::create_directory_symlink(outside, t / "dest/A/sub");
        swapped = true;
    };
    join({t / "src/A"}, true);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(listing(outside), "") << "nothing was written through the link";
    EXPECT_TRUE(contains(allText(), "1 folder could not be created")) << allText();
}

TEST_F(Hostile, CopiesHandOutNoPrivileges) {
    const fs::path program = t.file("src/A/tool", "#!/bin/sh\n");
    const fs::path group = t.file("src/A/group-tool", "#!/bin/sh\n");
    fs::permissions(program, static_cast<fs::perms>(04777));
    fs::permissions(group, static_cast<fs::perms>(02775));
    const fs::path secret = t.folder("src/A/private");
    t.file("src/A/private/key", "k");
    fs::permissions(secret, fs::perms::owner_all);
    const fs::path sticky = t.folder("src/A/shared");
    fs::permissions(sticky, static_cast<fs::perms>(01777));
    if (geteuid() == 0) { // the case that matters: root copying what an ordinary user owns
        ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(group.c_str(), 65534, 65534), 0);
    }
    const fs::path open = t.folder("src/A/open");
    fs::permissions(open, static_cast<fs::perms>(0777));
    // Modes as a copy without kept modes has them: the source's bits less the umask.
    const mode_t oldMask = ::umask(027);
    for (bool foldersMode : {true, false}) {
        join({t / "src/A"}, foldersMode);
        const fs::path base = foldersMode ? t / "dest/A" : t / "dest";
        EXPECT_EQ(modeOf(base / "tool"), 0750u);
        EXPECT_EQ(modeOf(base / "group-tool"), 0750u);
    }
    ::umask(oldMask);
    EXPECT_EQ(modeOf(t / "dest/A/private"), 0700u) << "a private folder stays private";
    EXPECT_EQ(modeOf(t / "dest/A/open"), 0750u) << "the umask applies to folders too";
    EXPECT_EQ(modeOf(t / "dest/A/shared"), 01750u) << "a shared folder keeps its sticky bit";
    EXPECT_EQ(readFile(t / "dest/A/private/key"), "k");
}

TEST_F(Hostile, SparseFilesStaySparse) {
    const fs::path sparse = t / "src/A/sparse.img";
    t.folder("src/A");
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string data(8192, 'd');
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 512 << 20), 8192);
        ASSERT_EQ(::ftruncate(fd, 1 << 30), 0); // 1 GiB, 8 KiB of it data
        ::close(fd);
    }
    join({t / "src/A"}, true);
    struct stat st {};
    ASSERT_EQ(::stat((t / "dest/A/sparse.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1 << 30);
    EXPECT_LT(st.st_blocks * 512, 16 << 20) << "the holes were written out";
    std::ifstream copy(t / "dest/A/sparse.img", std::ios::binary);
    copy.seekg(512 << 20);
    std::string back(8192, '\0');
    copy.read(back.data(), 8192);
    EXPECT_EQ(back, std::string(8192, 'd'));
}

TEST_F(Hostile, FifosAndDevicesAreNeverOpened) {
    t.file("src/A/plain", "p");
    ASSERT_EQ(::mkfifo((t / "src/A/pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", t / "src/A/zero");
    // A writer waits for a reader; if the run opened the FIFO, it would take the message.
    std::string heard;
    std::thread writer([&] {
        const int fd = ::open((t / "src/A/pipe").c_str(), O_WRONLY);
        if (fd >= 0) {
            // Fortified builds warn on a discarded result even through a cast to void.
            [[maybe_unused]] const auto sent = ::write(fd, "message", 7);
            ::close(fd);
        }
    });
    for (bool foldersMode : {true, false})
        join({t / "src/A"}, foldersMode);
    const int reader = ::open((t / "src/A/pipe").c_str(), O_RDONLY);
    char buffer[16] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    writer.join();
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "message");
    EXPECT_TRUE(contains(allText(), "pipe: not a regular file"));
    EXPECT_TRUE(contains(allText(), "zero: not a regular file"));
    EXPECT_EQ(readFile(t / "dest/plain"), "p");
}

TEST_F(Hostile, SweepNeverRemovesFromASource) {
    t.file("S/.tandrel-999999-9.part", "a user's file of that name");
    t.file("S/other", "o");
    fs::create_directory(t / "S/.tandrel-999998-1.part"); // not a file: never removed
    window.destination = t / "S";
    join({t / "S"}, false);
    EXPECT_EQ(readFile(t / "S/.tandrel-999999-9.part"), "a user's file of that name");
    EXPECT_TRUE(contains(allText(), "cannot copy a folder into itself"));

    // Nor from a later entry of the same run, where an earlier entry is copied into it, at any
    // depth below it.
    t.file("x/S/sub/f", "x");
    t.file("d/S/.tandrel-999999-8.part", "a user's file in a later source");
    t.file("d/S/sub/.tandrel-999999-7.part", "and below it");
    window.destination = t / "d";
    join({t / "x/S", t / "d/S"}, true);
    EXPECT_EQ(readFile(t / "d/S/.tandrel-999999-8.part"), "a user's file in a later source");
    EXPECT_EQ(readFile(t / "d/S/sub/.tandrel-999999-7.part"), "and below it");
    EXPECT_EQ(readFile(t / "d/S/sub/f"), "x");

    // A process id proves nothing once another process has it: a leftover of a live, unrelated
    // process id is swept, and a file whose writer still holds its lock is kept.
    t.file("E/.tandrel-1-5.part", "leftover of a pid now in use");
    const fs::path held = t.file("E/.tandrel-999999-6.part", "being written");
    const int writer = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    t.file("T/x");
    window.destination = t / "E";
    join({t / "T"}, false);
    EXPECT_FALSE(fs::exists(t / "E/.tandrel-1-5.part"));
    EXPECT_EQ(readFile(held), "being written");
    ::close(writer);

    // In a destination the sweep still removes leftovers, files of the exact pattern only.
    t.file("D/.tandrel-999999-9.part", "leftover");
    t.file("D/.tandrel-999999-9.part.keep", "not ours");
    fs::create_directory(t / "D/.tandrel-999998-1.part");
    t.file("T/x");
    window.destination = t / "D";
    join({t / "T"}, false);
    EXPECT_FALSE(fs::exists(t / "D/.tandrel-999999-9.part"));
    EXPECT_TRUE(fs::exists(t / "D/.tandrel-999999-9.part.keep"));
    EXPECT_TRUE(fs::is_directory(t / "D/.tandrel-999998-1.part"));
}

TEST_F(Hostile, FanOutOfLinksVisitsEachFolderOnce) {
    const int levels = 24; // 2^24 paths, 24 folders
    for (int i = 0; i < levels; ++i)
        t.file("fan/L" + std::to_string(i) + "/file" + std::to_string(i), std::to_string(i));
    for (int i = 0; i + 1 < levels; ++i) {
        const fs::path next = t / ("fan/L" + std::to_string(i + 1));
        fs::create_directory_symlink(next, t / ("fan/L" + std::to_string(i) + "/a"));
        fs::create_directory_symlink(next, t / ("fan/L" + std::to_string(i) + "/b"));
    }
    join({t / "fan/L0"}, false);
    for (int i = 0; i < levels; ++i)
        EXPECT_EQ(readFile(t / ("dest/file" + std::to_string(i))), std::to_string(i));
    EXPECT_FALSE(contains(allText(), "could not")) << allText();

    // Folders mode mirrors the tree, but a folder reached again is reported, not copied again.
    join({t / "fan/L0"}, true);
    EXPECT_TRUE(contains(allText(), "the folder was reached before through a link"));
    size_t copies = 0;
    for (auto it = fs::recursive_directory_iterator(t / "dest/L0");
         it != fs::recursive_directory_iterator(); ++it)
        copies += it->path().filename() == "file23" ? 1 : 0;
    EXPECT_EQ(copies, 1u);
}

TEST_F(Hostile, ChainFarPastThePathLimitIsCopiedInFull) {
    const int levels = 3000; // 6,000 bytes of path at the bottom, far past the limit
    ASSERT_TRUE(test::makeFolderChain(t.folder("chain"), levels, "deep"));
    join({t / "chain"}, true);
    EXPECT_EQ(test::folderChainBottom(t / "dest/chain", levels), "deep");
    join({t / "chain"}, false);
    EXPECT_EQ(readFile(t / "dest/bottom"), "deep");
    EXPECT_EQ(window.texts().back(), "Done.");
    EXPECT_EQ(window.texts().size(), 1u) << allText();
    EXPECT_EQ(
        std::system(
            ("rm -rf '" + t.root().string() + "/chain' '" + t.root().string() + "/dest'").c_str()),
        0);
}

#endif
