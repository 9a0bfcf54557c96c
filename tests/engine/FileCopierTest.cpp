/*
 * Tests a copier that writes each file under a temporary name in the target folder and only then
 * gives it its final name, together with the sweep that clears temporary files and stage folders
 * left by writers that have died. Most cases go through the CopyOneFile helper. One builds a
 * CopyJob from two FolderHandles and runs FileCopier with a callback that watches the target
 * folder mid-copy, and one drives PendingCopy's create, publish and replace steps itself.
 * Temporary names take the form .tandrel-PID[-START]-N[~SPACE].part, which isTempName parses. The
 * sweep tests check that only names whose writer on this machine is dead are removed.
 */
#include "join/copy/FileCopier.h"
#include "join/copy/LeftoverSweep.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"
#include "tests/engine/OtherProcess.h"
#include "tests/support/CopyOneFile.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tandrel;
using tandrel::test::CopyOneFile;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::TempTree;

namespace {

// A process space as temporary names carry it, and another machine's.
std::string spaceInName(std::uint64_t space) {
    // Sixteen hex digits plus the terminating null; %016llx zero-pads to the width, so a space of
    // 0xab is written "00000000000000ab", in lowercase as the sweep expects.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(space));
    return hex;
}
// XOR with a nonzero constant always changes the value, so names carrying this space look like
// those of a writer on a different machine.
const std::uint64_t kOtherSpace = platform::processSpace() ^ 0x5a5a;

} // namespace

TEST(FileCopier, ReplacesTheTargetAndKeepsTimeAndPermissions) {
    TempTree t;
    const fs::path source = t.file("s/data.bin", std::string(300000, 'n'));
    const fs::path target = t.file("d/data.bin", "old content");
    // Far enough in the past that a copy stamping the target with the current time could not pass
    // the equality check below.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, stamp);
    // The file system may round the stamp, so the target is compared with what the source actually
    // holds rather than with the requested time.
    const auto kept = fs::last_write_time(source); // the stamp as precise as the setter can make it
    ASSERT_LT(std::chrono::abs(kept - stamp), std::chrono::seconds(1));
    // An uncommon mode, so a target created with default permissions would not match the source by
    // chance.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string reason;
    ASSERT_TRUE(CopyOneFile(source, target, Replace::Existing, &reason)) << reason;
    EXPECT_EQ(readFile(target), std::string(300000, 'n'));
    EXPECT_EQ(fs::last_write_time(target), kept);
#ifndef _WIN32
    EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());
#endif
    // A temporary name left in the folder would appear in this listing beside the final name.
    EXPECT_EQ(listing(t / "d"), "data.bin") << "no temporary file is left";
}

TEST(FileCopier, RefusalsLeaveTheTargetAlone) {
    TempTree t;
    const fs::path source = t.file("s/f", "new");
    const fs::path target = t.file("d/f", "old");
    std::string reason;
    // The reason string is reused across calls; each refusal overwrites it.
    EXPECT_FALSE(CopyOneFile(source, target, Replace::Never, &reason));
    EXPECT_EQ(reason, "the target file exists");
    EXPECT_FALSE(CopyOneFile(source, source, Replace::Existing, &reason));
    EXPECT_EQ(reason, "source and destination are the same file");
    t.folder("d/folder");
    EXPECT_FALSE(CopyOneFile(source, t / "d/folder", Replace::Existing, &reason));
    EXPECT_FALSE(CopyOneFile(t / "s/missing", target, Replace::Existing, &reason));
    // Only non-empty is required here, because the wording for a folder target and for a missing
    // source is not fixed by this test.
    EXPECT_FALSE(reason.empty());
    // After all four refusals, neither file has changed.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(source), "new");
    // The reason argument is left out; the copy must still succeed once the target may be
    // replaced.
    EXPECT_TRUE(CopyOneFile(source, target, Replace::Existing));
    EXPECT_EQ(readFile(target), "new");
}

TEST(FileCopier, StaleTemporaryFilesOfDeadProcessesAreSweptAway) {
    TempTree t;
    const fs::path source = t.file("s/f");
    // Process numbers this high are never given out.
    const fs::path stale = t.file("d/.tandrel-999999999-3.part", "half");
    // Carries this process's own id in the older form with no start time, so only the lock or a
    // live-id check can keep it.
    const fs::path live =
        t.file("d/.tandrel-" + std::to_string(platform::currentProcessId()) + "-1.part", "ours");
    // Does not parse as a temporary name, so the sweep must treat it as a user's file.
    const fs::path lookalike = t.file("d/.tandrel-notes.part", "user file");
#ifndef _WIN32
    // A writer at work holds its file's lock, as every copy does while it has a temporary name.
    const int writer = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
#endif
    // Copying into d is what triggers the sweep of d's leftovers.
    ASSERT_TRUE(CopyOneFile(source, t / "d/f", Replace::Existing));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(lookalike));
    EXPECT_TRUE(fs::exists(live)) << "a running process's file is not touched";
#ifndef _WIN32
    ::close(writer);
#endif
    long pid = 0;
    // Starts nonzero to prove that isTempName writes 0 for a name with no start time.
    std::uint64_t start = 1;
    EXPECT_TRUE(FileCopier::isTempName(".tandrel-12-7.part", &pid, &start));
    EXPECT_EQ(pid, 12);
    EXPECT_EQ(start, 0u) << "an older name, without its writer's start time";
    EXPECT_TRUE(FileCopier::isTempName(".tandrel-12-4000-7.part", &pid, &start));
    EXPECT_EQ(start, 4000u);
    // Rejected in turn: an empty pid, one number too many, an empty start, a non-digit start, and
    // a name with no counter.
    for (const char* name : {".tandrel--7.part", ".tandrel-12-4000-7-1.part", ".tandrel-12--7.part",
                             ".tandrel-12-x-7.part", ".tandrel-12.part"})
        EXPECT_FALSE(FileCopier::isTempName(name)) << name;
}

// A temporary name says which machine's process writes it. A writer on another computer (both
// writing to one share) cannot be told dead from here, so its file stays, however dead its
// process id looks here; a dead writer of this machine leaves a leftover, swept.
TEST(FileCopier, ALeftoverOfAnotherMachineIsKeptAndOneOfOursSwept) {
    TempTree t;
    const std::string ours = spaceInName(platform::processSpace());
    const std::string theirs = spaceInName(kOtherSpace);
    // The pid is dead here, so the value 77 for its start time does not matter.
    const fs::path dead = t.file(std::string("d/.tandrel-999999999-77-1~") + ours + ".part", "x");
    const fs::path remote =
        t.file(std::string("d/.tandrel-999999999-77-2~") + theirs + ".part", "y");
    // Uppercase hex never comes out of spaceInName, so the name does not parse and is kept.
    const fs::path shouting = t.file("d/.tandrel-999999999-77-3~00000000000000AB.part", "z");
    ASSERT_TRUE(CopyOneFile(t.file("s/f"), t / "d/f", Replace::Existing));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(readFile(remote), "y") << "another machine's writer may be at work";
    EXPECT_EQ(readFile(shouting), "z") << "not a name this program makes";

    long pid = 0;
    std::uint64_t start = 0, space = 0;
    // The four-argument form also extracts the process space from the part after "~".
    EXPECT_TRUE(FileCopier::isTempName(remote.filename().string(), &pid, &start, &space));
    EXPECT_EQ(pid, 999999999);
    EXPECT_EQ(start, 77u);
    EXPECT_EQ(space, kOtherSpace);
    // Rejected in turn: a space with no start time, a space shorter than sixteen digits, an empty
    // space, and a non-hex digit.
    for (const char* name : {".tandrel-12-7~00000000000000ab.part", ".tandrel-12-4-7~ab.part",
                             ".tandrel-12-4-7~.part", ".tandrel-12-4-7~00000000000000ag.part"})
        EXPECT_FALSE(FileCopier::isTempName(name)) << name;
}

// A stage (a folder where a run onto a share writes its copies before they take their names) that
// a killed run left is removed with the temporary files in it; what a user put in one stays, and
// another machine's stages stay whole.
TEST(FileCopier, AKilledRunsStageIsSweptWithItsTemporaryFiles) {
    TempTree t;
    const std::string ours = spaceInName(platform::processSpace());
    const std::string theirs = spaceInName(kOtherSpace);
    // Holds only a leftover of a dead writer of ours, so the whole folder goes.
    const std::string dead = std::string("d/.tandrel-999999999-77-1~") + ours + ".stage";
    t.file(dead + "/.tandrel-999999999-77-5~" + ours + ".part", "half");
    // The leftover inside is swept, but the user's file keeps the folder in place.
    const std::string used = std::string("d/.tandrel-999999999-77-2~") + ours + ".stage";
    t.file(used + "/.tandrel-999999999-77-6~" + ours + ".part", "half");
    t.file(used + "/notes.txt", "a user's");
    const std::string remote = std::string("d/.tandrel-999999999-77-3~") + theirs + ".stage";
    t.file(remote + "/.tandrel-999999999-77-7~" + theirs + ".part", "in flight there");
    // Without a space suffix the name is no stage, so its contents stay untouched.
    const std::string older = "d/.tandrel-999999999-77-4.stage"; // no space: not a stage
    t.file(older + "/x", "kept");
    ASSERT_TRUE(CopyOneFile(t.file("s/f"), t / "d/f", Replace::Existing));
    EXPECT_FALSE(fs::exists(t / dead));
    EXPECT_EQ(listing(t / used), "notes.txt");
    EXPECT_EQ(listing(t / remote), std::string(".tandrel-999999999-77-7~") + theirs + ".part");
    EXPECT_EQ(readFile(t / older / "x"), "kept");
}

// Systems hand a dead process's id on to the next, Windows soon: a leftover's name carries its
// writer's start time as well, so that only the very process that wrote it keeps it.
TEST(FileCopier, AProcessIdHandedOnFoolsNoSweep) {
    TempTree t;
    test::OtherProcess other(t);
    ASSERT_GT(other.pid(), 0);
    const long self = platform::currentProcessId();
    const std::uint64_t selfStart = platform::processStartTime(self);
    const std::uint64_t otherStart = platform::processStartTime(other.pid());
    ASSERT_NE(selfStart, 0u);
    ASSERT_NE(otherStart, 0u);
    // A matching start time confirms the process; any other start time stands for an id reused by
    // a later process.
    EXPECT_TRUE(platform::processIsAlive(other.pid(), otherStart));
    EXPECT_FALSE(platform::processIsAlive(other.pid(), otherStart + 1));
    EXPECT_TRUE(platform::processIsAlive(other.pid())) << "the id alone";

    const std::string otherId = std::to_string(other.pid());
    // Names a live id with the wrong start time, so it counts as the leftover of a dead writer and
    // is swept.
    const fs::path handedOn =
        t.file("d/.tandrel-" + otherId + "-" + std::to_string(otherStart + 1) + "-3.part");
    const fs::path live =
        t.file("d/.tandrel-" + std::to_string(self) + "-" + std::to_string(selfStart) + "-4.part");
    const fs::path older = t.file("d/.tandrel-" + otherId + "-5.part");
#ifndef _WIN32
    // Here a writer at work holds its lock as well; that alone keeps its file.
    const int writer = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
#endif
    // Eight mebibytes, so the copy lasts long enough for the callback to see it under way.
    t.file("s/f", std::string(8 << 20, 'x'));
    CopyJob job;
    std::error_code ec;
    job.from =
        std::make_shared<const platform::FolderHandle>(platform::FolderHandle::open(t / "s", ec));
    job.to =
        std::make_shared<const platform::FolderHandle>(platform::FolderHandle::open(t / "d", ec));
    job.sourceName = job.targetName = "f";
    // Runs the sweep over the target folder directly, because this case calls FileCopier rather
    // than CopyOneFile.
    LeftoverSweep().sweep(*job.to);
    // The copy's own temporary name, seen where it has one (not where copies are nameless).
    std::string seen;
    int pumped = 0;
    // The callback runs during the copy and records any temporary name in d other than the two
    // planted ones, which can only be the copy's own.
    const FileCopier copier([&] {
        ++pumped;
        for (const auto& entry : fs::directory_iterator(t / "d"))
            if (entry.path().filename() != live.filename() &&
                entry.path().filename() != older.filename() &&
                FileCopier::isTempName(entry.path().filename().string()))
                seen = entry.path().filename().string();
    });
    ASSERT_FALSE(copier.copy(job).failed());
    EXPECT_FALSE(fs::exists(handedOn));
    EXPECT_TRUE(fs::exists(live)) << "a running process's file is not touched";
#ifdef _WIN32
    EXPECT_TRUE(fs::exists(older)) << "an older name: the live id keeps it";
    if (pumped > 0) { // Wine's CopyFileExW never calls back
        EXPECT_FALSE(seen.empty()) << "a copy under way has a temporary name here";
    }
#else
    ::close(writer);
#endif
    // When a name was seen, it must carry this process's id, start time and space, so that a later
    // sweep keeps it exactly while this process lives.
    if (!seen.empty()) {
        long pid = 0;
        std::uint64_t start = 0, space = 0;
        EXPECT_TRUE(FileCopier::isTempName(seen, &pid, &start, &space));
        EXPECT_EQ(pid, self);
        EXPECT_EQ(start, selfStart);
        EXPECT_EQ(space, platform::processSpace());
    }
    other.end();
    // Once the child has ended, its id and start time no longer count as alive.
    EXPECT_FALSE(platform::processIsAlive(other.pid(), otherStart));
}

TEST(FileCopier, PendingCopyIsSeenOnlyOnceNamedAndNeverTakesAnotherFilesName) {
    TempTree t;
    const fs::path source = t.file("s/f", "new");
    const fs::path there = t.file("d/f", "someone else's");
    std::error_code ec;
    const platform::FolderHandle from = platform::FolderHandle::open(t / "s", ec);
    const platform::FolderHandle to = platform::FolderHandle::open(t / "d", ec);
    {
        platform::PendingCopy pending;
        // Copies the source into a temporary name inside the target folder.
        pending.create(from, "f", to, ".tandrel-1-1.part", {}, ec);
        ASSERT_FALSE(ec) << ec.message();
        // Publishing onto a name already taken fails with file_exists and leaves that file as it
        // was.
        pending.publish("f", ec);
        EXPECT_EQ(ec, std::errc::file_exists) << ec.message();
        EXPECT_EQ(readFile(there), "someone else's");
    } // never named: gone
    EXPECT_EQ(listing(t / "d"), "f");
    {
        platform::PendingCopy pending;
        // One PendingCopy object is reused: first published under a new name, then created again
        // and replaced over f.
        pending.create(from, "f", to, ".tandrel-1-2.part", {}, ec);
        pending.publish("g", ec);
        EXPECT_FALSE(ec) << ec.message();
        pending.create(from, "f", to, ".tandrel-1-3.part", {}, ec);
        pending.replace("f", ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    EXPECT_EQ(readFile(there), "new");
    EXPECT_EQ(readFile(t / "d/g"), "new");
    // Neither temporary name is left behind after publish or replace.
    EXPECT_EQ(listing(t / "d"), "f g");

    platform::PendingCopy missing;
    missing.create(from, "missing", to, ".tandrel-1-4.part", {}, ec);
    // A missing source fails at create and leaves nothing in the target folder.
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
    EXPECT_EQ(listing(t / "d"), "f g");
}

TEST(FileCopier, SpecialFilesAreRefusedWithoutHanging) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file systems hold no FIFOs or devices";
#else
    TempTree t;
    // Opening a FIFO for reading blocks until a writer appears, so the copier must refuse it by
    // its type before opening it.
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    std::string reason;
    EXPECT_FALSE(CopyOneFile(t / "fifo", t / "copy", Replace::Existing, &reason));
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_FALSE(fs::exists(t / "copy"));
#endif
}

TEST(FileCopier, ReadOnlyTargetIsNotReplacedForAnOrdinaryUser) {
#ifndef _WIN32
    // Root bypasses permission checks, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may replace any file; run the suite unprivileged for this case";
#endif
    TempTree t;
    const fs::path source = t.file("s/f", "new");
    const fs::path target = t.file("d/f", "old");
    // Owner read only: mode 0400.
    fs::permissions(target, fs::perms::owner_read);
    std::string reason;
    EXPECT_FALSE(CopyOneFile(source, target, Replace::Existing, &reason));
    EXPECT_EQ(reason, "the target file is read-only");
    EXPECT_EQ(readFile(target), "old");
}
