// A run onto a destination out of inodes fails for every file: a million failures must not
// cost gigabytes. Only the first lines are listed; the rest are counted, the counts exact, and
// the list says how many more there were. Counted in the live bytes at their peak.

#include "join/command/FailureSummary.h"
#include "join/copy/JoinError.h"
#include "tests/engine/AllocatedBytes.h"

#include <gtest/gtest.h>

#ifndef _WIN32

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

#endif
