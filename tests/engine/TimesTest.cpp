// How tandrel-join compares modification times: as finely as the destination's file system keeps
// them, for -u, --skip-unchanged and --same-name=newer alike, on the test's own file system and
// on a FAT image; -u beside cp -u and rsync -u on the same trees; and --checksum leaving a target
// it finds equal with its source's time.

#ifndef _WIN32

#include "cli/JoinSummary.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FatImage.h"
#include "tests/support/JoinFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <map>

using namespace tandrel;
using tandrel::test::readFile;
using tandrel::test::writeFile;
using Action = PlannedCopy::Action;
using Type = JoinEvent::Type;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000, kMs = 1'000'000;
constexpr std::int64_t kT = 1'000'000'000 * kSecond; // an even second, as FAT keeps them

void setTime(const fs::path& path, std::int64_t ns) {
    const struct timespec time = {ns / kSecond, ns % kSecond};
    const struct timespec times[2] = {time, time}; // fusefat takes no UTIME_OMIT
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::int64_t timeOf(const fs::path& path) {
    const struct stat st = statOf(path);
    return std::int64_t(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
}

// Every file below root: its content and modification time, by its path below root.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it)
        if (it->is_regular_file())
            out[it->path().lexically_relative(root).string()] =
                readFile(it->path()) + " @" + std::to_string(timeOf(it->path()));
    return out;
}

} // namespace

struct Times : test::JoinFixture {};

// A target at an even second against a source 0.3, 1.5, 1.9 and 2.5 seconds after it or before
// it, under -u, --skip-unchanged and --same-name=newer alike. The test's own file system keeps
// exact times: every difference counts. FAT keeps even seconds (an image mounted by the kernel's
// driver, or else by fusefat): a source up to two seconds from the target could be stored with
// the target's time and is unchanged there; 2.5 s apart is a change on both.
TEST_F(Times, DifferencesCountAsFinelyAsTheDestinationKeepsTimes) {
    const test::FatImage fat(t, test::FatImage::Driver::KernelFirst);
    const char* const policies[] = {"-u", "--skip-unchanged", "--same-name=newer"};
    constexpr Action R = Action::Replace, N = Action::Newer, K = Action::Keep;
    constexpr Action U = Action::Unchanged;
    const struct {
        std::int64_t apart;  // the source's time less the target's
        Action exact[3];     // under -u, --skip-unchanged, newer, on the test's own file system
        Action twoSecond[3]; // the same on FAT
    } cases[] = {
        {300 * kMs, {R, R, R}, {U, U, K}},   {1500 * kMs, {R, R, R}, {U, U, K}},
        {1900 * kMs, {R, R, R}, {U, U, K}},  {2500 * kMs, {R, R, R}, {R, R, R}},
        {-300 * kMs, {N, R, K}, {U, U, K}},  {-1500 * kMs, {N, R, K}, {U, U, K}},
        {-1900 * kMs, {N, R, K}, {U, U, K}}, {-2500 * kMs, {N, R, K}, {N, R, K}},
    };
    for (const bool onFat : {false, true}) {
        if (onFat && !fat.mounted()) {
            std::cerr << "FAT not tried: " << fat.why << "\n";
            break;
        }
        for (size_t p = 0; p < std::size(policies); ++p) {
            const fs::path dest = (onFat ? fat.mount : t.root()) / ("dest" + std::to_string(p));
            SCOPED_TRACE(dest.string() + " " + policies[p]);
            fs::create_directory(dest);
            for (const auto& c : cases) {
                const std::string name = "f" + std::to_string(c.apart / kMs) + ".txt";
                setTime(t.file("S/" + name, "NEW!"), kT + c.apart);
                writeFile(dest / name, "OLD.");
                setTime(dest / name, kT);
                ASSERT_EQ(timeOf(dest / name), kT) << "an even second is kept exactly";
            }
            const test::Result run = test::runJoin(
                t, {"-f", "--json", policies[p], "-d", dest.string(), (t / "S").string()});
            EXPECT_EQ(run.status, 0) << run.err;
            for (const auto& c : cases) {
                const std::string name = "f" + std::to_string(c.apart / kMs) + ".txt";
                const Action expected = (onFat ? c.twoSecond : c.exact)[p];
                EXPECT_NE(run.out.find("\"action\":\"" + std::string(cli::actionWord(expected)) +
                                       "\",\"source\":\"" + (t / "S" / name).string() + "\""),
                          std::string::npos)
                    << name << "\n"
                    << run.out;
                EXPECT_EQ(readFile(dest / name), expected == R ? "NEW!" : "OLD.") << name;
            }
        }
    }
}

// -u does what cp -u and rsync -u do on the same trees: a newer target stays, an older one is
// replaced, one of equal size and time is left alone, and a missing one is made. A target of
// equal time and other size is replaced as rsync replaces it; cp -u leaves it. Times are exact
// here, as rsync has them with --modify-window=-1 (by default it compares whole seconds).
TEST_F(Times, UpdateLeavesTheTreeCpAndRsyncLeave) {
    if (std::system("command -v rsync >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs rsync";
    const struct {
        const char* name;
        const char* source;
        std::int64_t sourceTime; // the target, where there is one, holds "old" at kT
        bool target;
    } files[] = {
        {"newer.txt", "new", kT + 10 * kSecond, true},
        {"older.txt", "new", kT - 10 * kSecond, true},
        {"subsecond-newer.txt", "new", kT + 300 * kMs, true},
        {"subsecond-older.txt", "new", kT - 300 * kMs, true},
        {"equal.txt", "NEW", kT, true},
        {"fresh.txt", "fresh", kT, false},
        {"sub/deeper.txt", "new", kT + 5 * kSecond, true},
        {"sized.txt", "longer", kT, true},
    };
    for (const auto& f : files)
        setTime(t.file(fs::path("src") / f.name, f.source), f.sourceTime);
    for (const char* tool : {"ours", "cp", "rsync"})
        for (const auto& f : files)
            if (f.target)
                setTime(t.file(fs::path(tool) / "src" / f.name, "old"), kT);
    const std::string src = (t / "src").string();
    const test::Result dry = test::runJoin(t, {"-n", "-u", "-d", (t / "ours").string(), src});
    EXPECT_NE(dry.out.find("newer-target " + src + "/older.txt -> " + (t / "ours/src").string() +
                           "/older.txt\n"),
              std::string::npos)
        << dry.out;
    const test::Result ours = test::runJoin(t, {"-u", "-d", (t / "ours").string(), src});
    EXPECT_EQ(ours.status, 0) << ours.err;
    EXPECT_NE(ours.err.find("1 file copied, 4 replaced, 0 skipped, 1 unchanged, 2 kept newer, 0 "
                            "failed"),
              std::string::npos)
        << ours.err;
    EXPECT_EQ(
        test::runShellLine(t, "cp -ru --preserve=timestamps", {src, (t / "cp").string()}).status,
        0);
    EXPECT_EQ(test::runShellLine(t, "rsync -rtu --modify-window=-1", {src, (t / "rsync").string()})
                  .status,
              0);
    const auto mine = snapshot(t / "ours");
    auto byCp = snapshot(t / "cp"), byRsync = snapshot(t / "rsync");
    // rsync -u tells a newer target by whole seconds, whatever the window: a target 0.3 s newer
    // is replaced there; cp -u keeps it, as we do.
    EXPECT_EQ(byRsync["src/subsecond-older.txt"], "new @" + std::to_string(kT - 300 * kMs));
    byRsync["src/subsecond-older.txt"] = mine.at("src/subsecond-older.txt");
    EXPECT_EQ(mine, byRsync);
    EXPECT_EQ(byCp["src/sized.txt"], "old @" + std::to_string(kT));
    byCp["src/sized.txt"] = mine.at("src/sized.txt");
    EXPECT_EQ(mine, byCp);
    EXPECT_EQ(mine.at("src/older.txt"), "old @" + std::to_string(kT));
    EXPECT_EQ(mine.at("src/subsecond-newer.txt"), "new @" + std::to_string(kT + 300 * kMs));
}

// --checksum gives a target that holds its source's content the source's time, older or newer
// than it was, as rsync -a -c does: a later -u then finds it unchanged and writes nothing.
TEST_F(Times, ChecksumGivesAnEqualTargetItsSourceTime) {
    const NamePolicy checksum{SameName::Replace, Unchanged::SameContent, Identical::Write};
    const NamePolicy update{SameName::Replace, Unchanged::SameSizeAndTime, Identical::Write,
                            NewerTarget::Keep};
    for (const char* name : {"older.txt", "newer.txt"})
        setTime(t.file(fs::path("S") / name, "same"), kT);
    setTime(t.file("dest/older.txt", "same"), kT - 100 * kSecond);
    setTime(t.file("dest/newer.txt", "same"), kT + 100 * kSecond);
    namePolicy = checksum;
    request({t / "S"}, false);
    EXPECT_EQ(counted.unchanged, 2u);
    std::map<std::string, struct stat> before;
    for (const char* name : {"older.txt", "newer.txt"}) {
        EXPECT_EQ(timeOf(t / "dest" / name), kT) << name;
        before[name] = statOf(t / "dest" / name);
    }
    namePolicy = update;
    const test::RecordedEvents again = request({t / "S"}, false);
    EXPECT_EQ(again.count(Type::Copied) + again.count(Type::Replaced), 0u);
    EXPECT_EQ(counted.unchanged, 2u);
    for (const auto& [name, st] : before) {
        const struct stat now = statOf(t / "dest" / name);
        EXPECT_EQ(now.st_ino, st.st_ino) << name;
        EXPECT_EQ(now.st_ctim.tv_sec * kSecond + now.st_ctim.tv_nsec,
                  st.st_ctim.tv_sec * kSecond + st.st_ctim.tv_nsec)
            << name << " was written";
    }
}

#endif
