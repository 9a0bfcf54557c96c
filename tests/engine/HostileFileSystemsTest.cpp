// File systems and users that work against the run: another user racing it in the destination,
// sources swapped under it, files whose size lies, and destinations that store no modes.

#include "join/command/JoinRun.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/FatImage.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

using namespace tandrel;
using tandrel::test::contains;
using tandrel::test::FatImage;
using tandrel::test::readFile;

namespace {

struct HostileFs : tandrel::test::JoinFixture {
    mode_t modeOf(const fs::path& path) const {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

// Sets the umask for a test's life.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// An ordinary user's process that, until it is stopped, exchanges each folder made in folder
// with a link to target, back and forth as fast as it can from the instant it appears, the way
// a hostile user would race root's run.
[[noreturn]] void race(const fs::path& folder, const fs::path& target) {
    ::alarm(120); // never outlives a test that failed to stop it
    char events[4096];
    for (;;) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVE_SELF) < 0) {
            ::close(dir);
            ::close(watch);
            continue;
        }
        std::string name;
        for (bool moved = false; !moved;) {
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                moved = moved || (e->mask & IN_MOVE_SELF);
                if ((e->mask & IN_ISDIR) && e->len > 0 && e->name[0] == 's') {
                    name = e->name;
                    // The race may be lost; the run must be safe either way.
                    [[maybe_unused]] const int linked =
                        ::symlinkat(target.c_str(), dir, ("l" + name).c_str());
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            for (int spin = 0; !name.empty() && spin < 64; ++spin)
                ::renameat2(dir, name.c_str(), dir, ("l" + name).c_str(), RENAME_EXCHANGE);
        }
        ::close(dir);
        ::close(watch);
    }
}

pid_t startRacer(const fs::path& folder, const fs::path& target) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
    race(folder, target);
}

} // namespace

TEST_F(HostileFs, NewFolderExchangedForALinkNeverChangesWhatTheLinkLeadsTo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: an ordinary user races root's run";
    // A umask that takes the owner's write bit: each new folder then needs a mode change.
    const Umask ownerWrite(0200);
    const fs::path victim = t.file("victim", "root's own");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    constexpr int kNames = 48;
    for (int i = 0; i < kNames; ++i) {
        t.file("src/A/s" + std::to_string(i) + "/f", "x");
        ASSERT_EQ(::chmod((t / ("src/A/s" + std::to_string(i))).c_str(), 0777), 0);
    }
    ASSERT_EQ(::chmod((t / "src/A").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((t / "dest").c_str(), 0777), 0);
    struct Racer {
        pid_t pid;
        int status = 0;
        ~Racer() { stop(); }
        void stop() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, &status, 0);
            pid = 0;
        }
    } racer{startRacer(t / "dest/A", victim)};
    ASSERT_GT(racer.pid, 0);
    for (int round = 0; round < 30; ++round) {
        join({t / "src/A"}, true);
        ASSERT_EQ(modeOf(victim), 0600u) << "round " << round << ": the link was followed";
        fs::rename(t / "dest/A", t / ("dest/round" + std::to_string(round)));
    }
    racer.stop();
    EXPECT_TRUE(WIFSIGNALED(racer.status)) << "the racer could not start: " << racer.status;
    EXPECT_EQ(readFile(victim), "root's own");
}

TEST_F(HostileFs, FifoSwappedInBeforeTheOpenIsNeverOpened) {
    t.file("src/A/f", "data");
    t.file("src/A/g", "more");
    std::atomic<bool> writerGotAReader{false};
    std::thread writer;
    std::once_flag swap; // the hook runs on every worker
    const fs::path pipe = t / "src/A/f";
    join({t / "src/A"}, false, [&](JoinRun& run) {
        run.pipeline().beforeEachCopy = [&] {
            std::call_once(swap, [&] {
                fs::remove(pipe);
                ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
                writer = std::thread([&] {
                    const int fd = ::open(pipe.c_str(), O_WRONLY); // waits for a reader
                    writerGotAReader = true;
                    ::close(fd);
                });
            });
        };
    });
    EXPECT_FALSE(writerGotAReader) << "the run opened the FIFO";
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer go
    writer.join();
    ::close(reader);
    EXPECT_TRUE(contains(allText(), "f: not a regular file")) << allText();
    EXPECT_EQ(readFile(t / "dest/g"), "more");
}

TEST_F(HostileFs, FileThatReadsShorterThanItsSizeIsCopiedAsRead) {
    // Files in /sys say 4096 bytes and hold a few.
    fs::path shortFile;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/kernel/uevent_seqnum", "/sys/kernel/profiling"}) {
        std::error_code ec;
        if (fs::file_size(candidate, ec) == 4096 && !readFile(candidate).empty()) {
            shortFile = candidate;
            break;
        }
    }
    if (shortFile.empty())
        GTEST_SKIP() << "no file in /sys that reads shorter than its size";
    t.folder("src/A");
    fs::create_symlink(shortFile, t / "src/A/short");
    for (bool foldersMode : {true, false}) {
        join({t / "src/A"}, foldersMode);
        const fs::path copy = foldersMode ? t / "dest/A/short" : t / "dest/short";
        EXPECT_EQ(readFile(copy), readFile(shortFile)) << "padded to the size the file claims";
    }
}

// A source written to while it is copied is copied once more; written to at every copy, it fails
// by name, and the target keeps what it held: never a part of the file passed off as the file.
TEST_F(HostileFs, SourceWrittenToWhileItIsCopiedIsCopiedAgainOrFails) {
    const std::string data(100000, 'a');
    const struct {
        bool foldersMode;
        const char* target; // below dest
        const char* before; // what the target holds first; null: nothing
    } cases[] = {{true, "A/grows", nullptr},
                 {true, "A/grows", "old"},
                 {false, "grows", nullptr},
                 {false, "grows", "old"}};
    for (const auto& c : cases)
        for (const bool everyCopy : {false, true}) {
            const std::string what = std::string(c.foldersMode ? "folders" : "files-only") +
                                     (c.before ? " over a file" : " to a new name") +
                                     (everyCopy ? ", written at every copy" : ", written once");
            fs::remove_all(t / "dest");
            t.folder("dest");
            const fs::path source = t.file("src/A/grows", data);
            if (c.before)
                t.file(std::string("dest/") + c.target, c.before);
            std::atomic<int> writes{0};
            join({t / "src/A"}, c.foldersMode, [&](JoinRun& run) {
                run.pipeline().whileCopying = [&] {
                    if (everyCopy || writes++ == 0)
                        std::ofstream(source, std::ios::app) << '+';
                };
            });
            const fs::path target = t / "dest" / c.target;
            const bool failed = contains(allText(), "grows: changed while it was copied");
            EXPECT_EQ(failed, everyCopy) << what << ": " << allText();
            if (!everyCopy)
                EXPECT_EQ(readFile(target), data + "+") << what;
            else if (c.before)
                EXPECT_EQ(readFile(target), c.before) << what;
            else
                EXPECT_FALSE(fs::exists(target)) << what;
            for (const auto& entry : fs::recursive_directory_iterator(t / "dest"))
                EXPECT_NE(entry.path().filename().string().rfind(".tandrel-", 0), 0u)
                    << what << ": left behind " << entry.path();
        }
}

// A FAT file system through FUSE: no modes, no links, no nameless files. The copies' data is
// kept, and what could not be set is said once as a note, not as a failure.
TEST_F(HostileFs, DestinationWithoutModesKeepsEveryCopy) {
    const FatImage fat(t);
    if (!fat.mounted())
        GTEST_SKIP() << fat.why;
    const fs::path& mount = fat.mount;
    t.file("src/A/f1", "one");
    t.file("src/A/sub/f2", "two");
    ASSERT_EQ(::chmod((t / "src/A/sub").c_str(), 01777), 0);
    window.destination = test::slash(mount);
    EXPECT_EQ(join({t / "src/A"}, true), JoinRun::Outcome::Done);
    EXPECT_EQ(readFile(mount / "A/f1"), "one");
    EXPECT_EQ(readFile(mount / "A/sub/f2"), "two");
    EXPECT_TRUE(contains(allText(), "A: the permissions or times of 2 copies could not be set "
                                    "(the destination does not store them)"))
        << allText();
    EXPECT_EQ(window.reports().size(), 0u) << allText();
    EXPECT_EQ(join({t / "src/A"}, false), JoinRun::Outcome::Done);
    EXPECT_EQ(readFile(mount / "f2"), "two");
    EXPECT_EQ(window.reports().size(), 0u) << allText();

    // A name FAT does not take is that file's failure, never the folder's.
    t.file("src/B/a:b", "colon");
    t.file("src/B/fine", "fine");
    EXPECT_EQ(join({t / "src/B"}, false), JoinRun::Outcome::Done);
    EXPECT_TRUE(contains(allText(), "a:b: the name is not allowed on the destination"))
        << allText();
    EXPECT_FALSE(contains(allText(), "cannot be written")) << allText();
    EXPECT_EQ(readFile(mount / "fine"), "fine");
}

// A desktop's soft limit of descriptors is often 1,024, and far lower ones occur; the run keeps
// within it whatever the tree's shape: here many folders of one file each, wide and deep.
TEST_F(HostileFs, ManyFoldersOfOneFileStayWithinALowDescriptorLimit) {
    constexpr int kFolders = 400;
    for (int i = 0; i < kFolders; ++i)
        t.file("src/A/w" + std::to_string(i) + "/d/f" + std::to_string(i), std::to_string(i));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (bool foldersMode : {true, false})
        join({t / "src/A"}, foldersMode);
    ::setrlimit(RLIMIT_NOFILE, &old);
    int copied = 0;
    for (int i = 0; i < kFolders; ++i) {
        const std::string name = "f" + std::to_string(i);
        copied +=
            readFile(t / ("dest/A/w" + std::to_string(i) + "/d/" + name)) == std::to_string(i) &&
                    readFile(t / "dest" / name) == std::to_string(i)
                ? 1
                : 0;
    }
    EXPECT_EQ(copied, kFolders) << allText();
    EXPECT_EQ(window.reports().size(), 0u) << allText();
}

// A target nobody may replace is that file's failure, named for what it is, and the folder is
// not blamed: the rest of the folder is written.
TEST_F(HostileFs, ImmutableTargetIsNamedAndTheFolderIsNotBlamed) {
    t.file("src/A/locked", "new");
    t.file("src/A/free", "new");
    const fs::path locked = t.file("dest/locked", "old");
    const int fd = ::open(locked.c_str(), O_RDONLY);
    int flags = FS_IMMUTABLE_FL;
    if (fd < 0 || ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot mark a file immutable here (needs root and ext4, XFS or btrfs)";
    }
    join({t / "src/A"}, false);
    flags = 0;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(readFile(locked), "old");
    EXPECT_EQ(readFile(t / "dest/free"), "new");
    EXPECT_TRUE(contains(allText(), "locked: the target is append-only or immutable")) << allText();
    EXPECT_FALSE(contains(allText(), "cannot be written")) << allText();
}

// Where no thread can be made (a process limit, little memory), the run copies on its own thread
// with the same results, the same failures in the same order, and the same survivors.
TEST_F(HostileFs, RunWithoutAnyThreadEndsAsARunWithThem) {
    fs::permissions(t.root(), fs::perms::all);
    for (const char* source : {"src/A", "src/B"}) {
        t.file(std::string(source) + "/same", source);
        t.file(std::string(source) + "/only-" + fs::path(source).filename().string(), "o");
        t.folder(std::string(source) + "/sub");
        t.file(std::string(source) + "/sub/blocked", "b");
    }
    for (const char* dest : {"threads", "alone"}) { // a folder stands where a file is to go
        t.folder(std::string(dest) + "/A/sub/blocked");
        t.folder(std::string(dest) + "/blocked");
    }
    for (auto it = fs::recursive_directory_iterator(t.root());
         it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::all);
    auto joinInto = [&](const std::string& dest) {
        window.destination = test::slash(t / dest);
        std::string seen;
        for (bool foldersMode : {true, false}) {
            join({t / "src/A", t / "src/B"}, foldersMode);
            for (const std::string& text : window.texts())
                seen += text.substr(0, text.find(t.root().string())) + "|";
        }
        return seen + test::listing(t / dest) + readFile(t / dest / "same");
    };
    const std::string withThreads = joinInto("threads");
    const std::string failure = test::asOrdinaryUser([&]() -> std::string {
        struct rlimit none {};
        ::getrlimit(RLIMIT_NPROC, &none);
        none.rlim_cur = 0; // no new thread for this user
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            return "cannot limit threads";
        try {
            std::thread([] {}).join();
            return "threads were still made";
        } catch (const std::system_error&) {
        }
        const std::string alone = joinInto("alone");
        return alone == withThreads ? "" : "alone: " + alone + "\nthreads: " + withThreads;
    });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(contains(withThreads, "src/B")) << withThreads;
}

// On a destination that folds case, README.md and readme.md are one target: the later file of
// the run wins however the workers are timed, and the dry run foretells the collision.
TEST_F(HostileFs, NamesThatDifferInCaseAreOneTargetWhereTheDestinationFoldsCase) {
    const FatImage fat(t);
    if (!fat.mounted())
        GTEST_SKIP() << fat.why;
    for (int i = 0; i < 8; ++i) { // across sources, and within one (its subfolder comes later)
        t.file("src/A/README" + std::to_string(i) + ".md", "earlier");
        t.file("src/A/sub/Readme" + std::to_string(i) + ".md", "in between");
        t.file("src/B/readme" + std::to_string(i) + ".MD", "later");
        t.file("src/C/NOTES" + std::to_string(i), "earlier");
        t.file("src/C/sub/notes" + std::to_string(i), "later");
    }
    window.destination = test::slash(fat.mount);
    std::mt19937 random(7);
    std::mutex randomLock;
    for (int round = 0; round < 4; ++round) {
        const size_t collisions =
            request({t / "src/A", t / "src/B", t / "src/C"}, false, RunKind::Dry)
                .planned(PlannedCopy::Action::Collide);
        // An empty FUSE folder says nothing of its case without a write: the dry run asks it
        // by a probe file, as the real run does, from the first round on.
        EXPECT_EQ(collisions, 24u) << "round " << round;
        join({t / "src/A", t / "src/B", t / "src/C"}, false, [&](JoinRun& run) {
            run.pipeline().beforeEachCopy = [&] {
                std::unique_lock<std::mutex> lock(randomLock);
                const auto pause = std::chrono::microseconds(random() % 3000);
                lock.unlock();
                std::this_thread::sleep_for(pause);
            };
        });
        EXPECT_EQ(counted.collided, 24u) << "the real run's own count, round " << round;
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(readFile(fat.mount / ("readme" + std::to_string(i) + ".md")), "later")
                << "round " << round << ", name " << i;
            ASSERT_EQ(readFile(fat.mount / ("notes" + std::to_string(i))), "later")
                << "round " << round << ", name " << i;
        }
    }
}

// Each failure names its real cause: a full destination (for a copy and for the undo journal), a
// file over FAT's 4 GiB limit (fusefat says "Operation not permitted"), a numbered name too long
// for the destination; and a second way to a folder, which loses nothing in files-only mode, is
// no failure there.
TEST_F(HostileFs, FailuresNameTheirRealCause) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs and a FAT image";
    const fs::path full = t.folder("full");
    const std::string at = test::quoted(full.string());
    if (std::system(("mount -t tmpfs -o size=64k tmpfs " + at).c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const struct Unmount {
        std::string at;
        ~Unmount() { [[maybe_unused]] const int done = std::system(("umount " + at).c_str()); }
    } unmount{at};
    t.file("full/filler", std::string(56 << 10, 'f')); // a page or two is left
    t.file("big/big.bin", std::string(128 << 10, 'b'));
    for (int i = 0; i < 200; ++i) // no data, but a journal line each
        t.file("many/" + std::string(80, 'n') + std::to_string(i), "");
    const FatImage fat(t);
    const fs::path huge = t.file("huge/huge.bin", "");
    fs::resize_file(huge, (std::uint64_t(4) << 30) + 1); // sparse: cheap to copy
    t.file("huge/small.txt", "small");
    const std::string longName = std::string(251, 'k') + ".txt"; // 255 bytes
    t.file("long/" + longName, "newer");
    t.file("dest/" + longName, "old");
    t.file("outside/o.txt", "o");
    t.folder("twice");
    fs::create_directory_symlink(t / "outside", t / "twice/one");
    fs::create_directory_symlink(t / "outside", t / "twice/two");

    const std::string dest = (t / "dest").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
        const char* notSaid;
    };
    std::vector<Case> cases = {
        {{"-f", "-d", full.string(), (t / "big").string()},
         1,
         "big.bin: the destination is full: No space left on device",
         "cannot be written"},
        {{"-f", "--undoable", "-d", full.string(), (t / "many").string()},
         1,
         "cannot write the undo journal: the destination is full: No space left on device",
         "cannot be written"},
        {{"-f", "--same-name=keep-both", "-d", dest, (t / "long").string()},
         1,
         longName.substr(0, 251) + " (2).txt: the numbered name would be too long for the "
                                   "destination",
         "cannot compare"},
        {{"-f", "-d", dest, (t / "twice").string()},
         0,
         "twice: 1 folder was reached a second way (through a link or a bind mount); its files "
         "are copied once",
         "reached before"},
    };
    if (fat.mounted())
        cases.push_back({{"-f", "-d", fat.mount.string(), (t / "huge").string()},
                         1,
                         "huge.bin: the file is too large for the destination",
                         "Operation not permitted"});
    for (const Case& c : cases) {
        const test::Result result = test::runJoin(t, c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.said)) << result.err;
        EXPECT_FALSE(contains(result.err, c.notSaid)) << result.err;
    }
    // Scripts test for the error's symbol: its number differs between systems.
    const test::Result json =
        test::runJoin(t, {"-f", "--json", "-d", full.string(), (t / "big").string()});
    EXPECT_TRUE(contains(json.out, R"("name":"ENOSPC")")) << json.out;
    EXPECT_EQ(readFile(t / "dest/o.txt"), "o");
    if (fat.mounted()) {
        EXPECT_EQ(readFile(fat.mount / "small.txt"), "small");
    }
}

// A source folder whose owner may not read it (mode 0300) is copied as an ordinary user copies
// it: the new folder is made readable for its copies and gets the source's mode once they have
// ended. An unreadable folder is said so, and no folder is said to be replaced.
TEST_F(HostileFs, NewFolderWithoutItsOwnersReadBitIsFilledThenGetsItsMode) {
    const Umask mask(022);
    fs::permissions(t.root(), fs::perms::all);
    t.file("src/A/shared/f", "f");
    t.folder("src/A/locked");
    const fs::path dest = t.folder("dest-nobody");
    const fs::path cutDest = t.folder("dest-cut");
    fs::permissions(dest, fs::perms::all);
    fs::permissions(cutDest, fs::perms::all);
    // Another user's folder that others may read, and the ordinary user's own he may not read.
    ASSERT_EQ(::chmod((t / "src/A/shared").c_str(), 0355), 0);
    ASSERT_EQ(::chown((t / "src/A/locked").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((t / "src/A/locked").c_str(), 0300), 0);
    const std::string failed = test::asOrdinaryUser([&]() -> std::string {
        test::FakeWindow folders;
        folders.destination = test::slash(dest);
        folders.entries = {t / "src/A"};
        JoinRun(folders, std::chrono::milliseconds(0)).run();
        std::string text;
        for (const auto& box : folders.boxes)
            text += box.text + "\n" + box.details + "\n";
        if (contains(text, "replaced"))
            return "a folder said replaced: " + text;
        if (!contains(text, "locked: cannot read folder: Permission denied"))
            return "the unreadable folder not said: " + text;
        if (readFile(dest / "A/shared/f") != "f")
            return "the readable folder not filled: " + text;
        // A run that the window's events cut short once the folder is there gives it its mode.
        test::FakeWindow cut;
        cut.destination = test::slash(cutDest);
        cut.entries = {t / "src/A"};
        bool raised = false;
        cut.onEvents = [&] {
            if (!raised && fs::exists(cutDest / "A/shared"))
                raised = true, throw std::runtime_error("events failed");
        };
        JoinRun(cut, std::chrono::milliseconds(0)).run();
        return raised ? "" : "the run was not cut short";
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(modeOf(dest / "A/shared"), 0355u);
    EXPECT_EQ(modeOf(dest / "A/locked"), 0300u);
    EXPECT_EQ(modeOf(cutDest / "A/shared"), 0355u);
}

#endif
