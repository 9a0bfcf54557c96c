// Entries of very many files: what the run keeps for each file must stay small, since files-only
// mode lists a whole entry before it copies it.

#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

// A sanitizer's own bookkeeping swamps what is measured here.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using tandrel::test::TempTree;

namespace {

// Makes files empty files in folders of 1,000 below folder.
void makeEmptyFiles(const tandrel::test::fs::path& folder, int files) {
    for (int i = 0; i < files; ++i) {
        const auto sub = folder / ("d" + std::to_string(i / 1000));
        if (i % 1000 == 0)
            tandrel::test::fs::create_directories(sub);
        const std::string name = (sub / ("file-" + std::to_string(i) + ".txt")).string();
        ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
}

// The peak resident memory, in KiB, of a files-only join of source into a fresh dest.
long peakOfFilesOnlyJoin(const tandrel::test::fs::path& source,
                         const tandrel::test::fs::path& dest) {
    tandrel::test::fs::create_directories(dest);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(TANDREL_JOIN_PATH, TANDREL_JOIN_PATH, "-qf", "-d", dest.c_str(), source.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

// The memory a files-only join takes grows by tens of bytes for each file of the entry (its
// name once, and a small record: about 80 bytes, peaks included), not by the hundreds that a
// path and map nodes for each take (over 300).
TEST(LargeEntries, FilesOnlyJoinKeepsLittleForEachFile) {
    TempTree t;
    constexpr int kFew = 10000, kMany = 70000;
    makeEmptyFiles(t / "few", kFew);
    makeEmptyFiles(t / "many", kMany);
    const long few = peakOfFilesOnlyJoin(t / "few", t / "few-dest");
    const long many = peakOfFilesOnlyJoin(t / "many", t / "many-dest");
    ASSERT_GT(few, 0);
    ASSERT_GT(many, 0);
    const double bytesAFile = (many - few) * 1024.0 / (kMany - kFew);
    EXPECT_LT(bytesAFile, 150.0) << few << " KiB for " << kFew << " files, " << many << " KiB for "
                                 << kMany;
}

#endif
