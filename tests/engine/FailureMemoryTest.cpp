// A run onto a destination out of inodes fails for every file: a million failures must not
// cost gigabytes. Only the first lines are listed; the rest are counted, the counts exact, and
// the list says how many more there were. Counted in the live bytes at their peak.

#include "join/command/FailureSummary.h"
#include "join/command/JoinEngine.h"
#include "join/command/JoinEvent.h"
#include "join/copy/JoinError.h"
#include "tests/engine/AllocatedBytes.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <string>

using namespace tandrel;

namespace {

using Kind = CopyFailures::Kind;

constexpr size_t kFailures = 1000000;
constexpr std::uint64_t kAtMost = std::uint64_t(100) << 20;

fs::path fileNumber(size_t i) {
    return fs::path("/media/source/a folder of the tree/and one below it") /
           ("a file with a long name, number " + std::to_string(i) + ".dat");
}

// Counts the files failed as a front hears of them: a line each, and those past the list.
struct FailedFiles : JoinEvents {
    size_t lines = 0, files = 0;
    void event(const JoinEvent& e) override {
        if ((e.type == JoinEvent::Type::Failed || e.type == JoinEvent::Type::Unlisted) &&
            e.failure.kind == Kind::File) {
            lines += e.type == JoinEvent::Type::Failed ? 1 : 0;
            files += e.type == JoinEvent::Type::Failed ? 1 : e.failure.files;
        }
    }
    FileNames fileNames() const override { return FileNames::Left; }
};

// A tmpfs mounted for the test's life, unmounted however the test ends.
struct Tmpfs {
    fs::path at;
    Tmpfs(const fs::path& where, const std::string& options) {
        fs::create_directory(where);
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0)
            at = where;
    }
    ~Tmpfs() {
        if (!at.empty())
            ::umount2(at.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Held out of order by the copies (addAt), added in order by the walk (add), and told again
// (a path recorded twice counts once, listed or not): both the window's box and an entry's
// error keep the counts exact and the memory bounded.
TEST(FailureMemory, AMillionFailuresStayInBoundedMemory) {
    const std::string reason = "No space left on device";
    const std::uint64_t before = test::liveBytes();
    test::resetPeakLiveBytes();
    {
        CopyFailures failures;
        for (size_t i = 0; i < kFailures / 2; ++i)
            failures.addAt(kFailures / 2 - i, Kind::File, fileNumber(i), reason);
        failures.settle();
        for (size_t i = kFailures / 2; i < kFailures; ++i)
            failures.add(Kind::File, fileNumber(i), reason);
        for (const size_t again : {size_t(0), kFailures / 2 - 1, kFailures - 1})
            failures.add(Kind::File, fileNumber(again), reason);
        failures.add(Kind::FolderUnreadable, "/media/source/locked", "Permission denied");

        const std::string headline =
            "1000000 files could not be copied, 1 folder could not be read";
        EXPECT_EQ(failures.headline(), headline);
        EXPECT_EQ(failures.count(Kind::File), kFailures);
        EXPECT_EQ(CopyFailures::line(failures.all().front()),
                  fileNumber(kFailures / 2 - 1).string() + ": " + reason); // the earliest held

        const Message box = FailureSummary(failures);
        EXPECT_EQ(box.text.substr(0, headline.size() + 1), headline + ":");
        EXPECT_TRUE(endsWith(box.details, "\r\n... and 990001 more failures not listed"))
            << box.details.substr(box.details.size() - std::min<size_t>(box.details.size(), 200));

        const JoinError entry(std::move(failures));
        EXPECT_TRUE(endsWith(entry.details(), "... and 990001 more failures not listed"));
        EXPECT_EQ(entry.failures()->count(Kind::File), kFailures);
    }
    EXPECT_LT(test::peakLiveBytes() - before, kAtMost);
}

// The same through the engine: every copy onto a destination out of inodes fails, in
// files-only mode and folders mode, and the failures go to the entry's list as the copies end
// instead of waiting, whole, for the entry's end. Scaled down from a million: the bytes a
// failure costs past the lines listed are what the bound holds.
TEST(FailureMemory, FailedCopiesAreNotHeldUntilTheEntryEnds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    constexpr size_t kFolders = 200, kEach = 1000, kFiles = kFolders * kEach;
    // What does not grow with the failures: the 10,000 lines listed, held by the entry and
    // again by the run's list. Files-only mode's table of names costs a hundred bytes a file
    // more, failed or not. A failure held whole until the entry's end cost 600 to 900 bytes
    // (its outcome, two names and a reason, in a growing list).
    constexpr std::uint64_t kFixed = std::uint64_t(32) << 20;
    constexpr std::uint64_t kPerFailure = 250;
    test::TempTree t;
    const Tmpfs source(t / "S", "size=64m,nr_inodes=" + std::to_string(kFiles + kFolders + 16));
    if (source.at.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto folder = [](const fs::path& at, size_t i) {
        const fs::path path = at / ("folder " + std::to_string(i));
        fs::create_directories(path);
        return path;
    };
    const auto make = [](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return fd >= 0 && ::close(fd) == 0;
    };
    for (size_t i = 0; i < kFiles; ++i)
        ASSERT_TRUE(make(folder(source.at, i % kFolders) /
                         ("a file with a long name, number " + std::to_string(i) + ".dat")));
    for (const auto layout : {JoinRequest::Layout::Flat, JoinRequest::Layout::Mirror}) {
        SCOPED_TRACE(layout == JoinRequest::Layout::Flat ? "files-only" : "folders");
        // Out of inodes once folders mode's folders are there: every file fails.
        const Tmpfs dest(t / "dest", "size=4m,nr_inodes=" + std::to_string(kFolders + 64));
        ASSERT_FALSE(dest.at.empty());
        for (size_t i = 0; i < kFolders; ++i)
            folder(dest.at / "S", i);
        for (size_t filler = 0; make(dest.at / ("filler " + std::to_string(filler)));)
            ++filler;
        FailedFiles failed;
        JoinRequest request;
        request.entries = {source.at};
        request.destination = dest.at;
        request.layout = layout;
        request.events = &failed;
        const std::uint64_t before = test::liveBytes();
        test::resetPeakLiveBytes();
        JoinEngine(std::move(request)).run();
        EXPECT_EQ(failed.files, kFiles);
        EXPECT_EQ(failed.lines, CopyFailures::kListedAtMost);
        const std::uint64_t peak = test::peakLiveBytes() - before;
        EXPECT_LT(peak, kFixed + kFiles * kPerFailure) << peak / kFiles << " bytes a failure";
    }
}

#endif
