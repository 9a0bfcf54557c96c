// A chain of folders far deeper than any path: entering a folder must cost the same at depth
// 20,000 as at depth 5, or a chain planted in a source stretches a run to hours.

#include "join/command/JoinRun.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/JoinFixture.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace tandrel;

namespace {

// Makes a chain of levels folders named "d" in folder, with a file at its bottom, through
// descriptors: no path could name its bottom.
void makeChain(const fs::path& folder, int levels) {
    fs::create_directories(folder);
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && at >= 0; ++level) {
        ::mkdirat(at, "d", 0755);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    const int file = ::openat(at, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "end", 3), 3);
    ::close(file);
    ::close(at);
}

// The content of the file at the bottom of a chain of levels folders "d" below folder.
std::string chainBottom(const fs::path& folder, int levels) {
    int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && at >= 0; ++level) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    const int file = at >= 0 ? ::openat(at, "bottom", O_RDONLY) : -1;
    char text[8] = {};
    const ssize_t got = file >= 0 ? ::read(file, text, sizeof text) : -1;
    ::close(file);
    ::close(at);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : "<missing>";
}

struct DeepChain : tandrel::test::JoinFixture {
    ~DeepChain() override { // too deep for the library's own removal
        [[maybe_unused]] const int removed =
            std::system(("rm -rf " + test::quoted(t.root().string()) + "/*").c_str());
    }

    // The least of a few timings of a join of the chain of levels into a fresh destination.
    double secondsToJoin(int levels, bool foldersMode) {
        const std::string name = std::to_string(levels) + (foldersMode ? "m" : "f");
        const fs::path chain = t / ("chain" + std::to_string(levels)) / "C";
        if (!fs::exists(chain))
            makeChain(chain, levels);
        double best = 1e9;
        for (int round = 0; round < 2; ++round) {
            const fs::path dest = t / ("dest" + name + std::to_string(round));
            fs::create_directory(dest);
            window.destination = test::slash(dest);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(join({chain}, foldersMode), JoinRun::Outcome::Done);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            EXPECT_EQ(window.reports().size(), 0u) << allText();
            EXPECT_EQ(foldersMode ? chainBottom(dest / "C", levels)
                                  : test::readFile(dest / "bottom"),
                      "end");
        }
        return best;
    }
};

} // namespace

// Four times the depth may take four times as long, and with noise twice that; a cost that
// grows with the depth of each folder (a path built from the top for each) takes sixteen.
TEST_F(DeepChain, EnteringAFolderCostsTheSameAtAnyDepth) {
    for (bool foldersMode : {true, false}) {
        const double shallow = secondsToJoin(5000, foldersMode);
        const double deep = secondsToJoin(20000, foldersMode);
        EXPECT_LT(deep, 8 * shallow + 0.05)
            << (foldersMode ? "folders mode: " : "files-only mode: ") << shallow << " s at 5,000, "
            << deep << " s at 20,000";
    }
}

#endif
