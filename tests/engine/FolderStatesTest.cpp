// Destination and source folders in states a run cannot change: append-only folders, a
// destination removed under the run, a folder mounted inside itself.

#include "join/command/JoinRun.h"
#include "join/copy/FileCopier.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>

using namespace tandrel;
using tandrel::test::contains;
using tandrel::test::readFile;

namespace {

// Sets or clears the append-only flag of a folder; false where the system will not.
bool setAppendOnly(const fs::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// The folder flag taken off again when the test ends, whatever happened.
struct AppendOnly {
    fs::path folder;
    bool set;
    explicit AppendOnly(fs::path f) : folder(std::move(f)), set(setAppendOnly(folder, true)) {}
    ~AppendOnly() {
        if (set)
            setAppendOnly(folder, false);
    }
};

bool holdsTemporaryFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (FileCopier::isTempName(entry.path().filename().string()))
            return true;
    return false;
}

struct FolderStates : tandrel::test::JoinFixture {};

} // namespace

// An append-only folder takes new names but lets none be removed or replaced: a new file is
// copied, an existing one is left as it is with the reason said, and no temporary name is left
// that nobody could ever remove.
TEST_F(FolderStates, AppendOnlyFolderTakesNewFilesAndLeavesNothingBehind) {
    for (bool foldersMode : {true, false}) {
        const std::string name = foldersMode ? "m" : "f";
        const fs::path dest = t.folder("into-" + name);
        const fs::path folder = foldersMode ? t.folder("into-" + name + "/S") : dest;
        t.file("S/old", "new content");
        t.file("S/new", "fresh");
        test::writeFile(folder / "old", "old content");
        const AppendOnly locked(folder);
        if (!locked.set)
            GTEST_SKIP() << "cannot mark a folder append-only here (needs root and ext4, XFS "
                            "or btrfs)";
        window.destination = test::slash(dest);
        join({t / "S"}, foldersMode);
        EXPECT_EQ(readFile(folder / "old"), "old content");
        EXPECT_EQ(readFile(folder / "new"), "fresh");
        EXPECT_TRUE(contains(allText(),
                             "old: the folder is append-only: an existing file cannot be "
                             "replaced"))
            << allText();
        EXPECT_FALSE(holdsTemporaryFiles(folder)) << test::listing(folder);
    }
}

// A destination removed while the run copies into it is said once, with the number of files it
// stopped, not as one failure for each file.
TEST_F(FolderStates, DestinationRemovedMidRunIsSaidOnce) {
    for (bool foldersMode : {true, false}) {
        const fs::path dest = t.folder(foldersMode ? "gone-m" : "gone-f");
        for (int i = 0; i < 12; ++i)
            t.file("S/f" + std::to_string(i), "x");
        window.destination = test::slash(dest);
        bool removed = false;
        join({t / "S"}, foldersMode, [&](JoinRun& run) {
            run.pipeline().beforeEachCopy = [&] {
                static std::mutex once;
                std::lock_guard<std::mutex> lock(once);
                if (!std::exchange(removed, true)) {
                    ASSERT_EQ(std::system(("rm -rf " + test::quoted(dest.string())).c_str()), 0);
                }
            };
        });
        const std::string said = allText();
        EXPECT_TRUE(contains(said, "the destination folder cannot be written: the folder has "
                                   "been removed (12 files not copied)"))
            << said;
        EXPECT_FALSE(contains(said, "Operation not permitted")) << said;
        EXPECT_FALSE(contains(said, "No such file")) << said;
    }
}

// A folder mounted inside itself is met again without any link: it is said to be reached
// before, with no link named that is not there.
TEST_F(FolderStates, BindMountLoopIsReachedBeforeWithoutALink) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind-mount a folder";
    t.file("S/f", "x");
    const fs::path loop = t.folder("S/sub/loop");
    const std::string mount =
        "mount --bind " + test::quoted((t / "S").string()) + " " + test::quoted(loop.string());
    if (std::system((mount + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    struct Unmount {
        std::string at;
        ~Unmount() { [[maybe_unused]] const int done = std::system(("umount " + at).c_str()); }
    } unmount{test::quoted(loop.string())};
    join({t / "S"}, true);
    EXPECT_TRUE(contains(allText(), "loop: the folder was reached before; not copied again"))
        << allText();
    EXPECT_FALSE(contains(allText(), "through a link")) << allText();
    EXPECT_EQ(readFile(t / "dest/S/f"), "x");
}

#endif
