// A chain of folders far deeper than any path: entering a folder must cost the same at depth
// 20,000 as at depth 5, or a chain planted in a source stretches a run to hours.

#include "join/command/JoinRun.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FolderChain.h"
#include "tests/support/JoinFixture.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace tandrel;

namespace {

struct DeepChain : tandrel::test::JoinFixture {
    ~DeepChain() override { // too deep for the library's own removal
        [[maybe_unused]] const int removed =
            std::system(("rm -rf " + test::quoted(t.root().string()) + "/*").c_str());
    }

    // The least of a few timings of a join of the chain of levels into a fresh destination.
    double secondsToJoin(int levels, bool foldersMode) {
        const std::string name = std::to_string(levels) + (foldersMode ? "m" : "f");
        const fs::path chain = t / ("chain" + std::to_string(levels)) / "C";
        if (!fs::exists(chain)) {
            fs::create_directories(chain);
            EXPECT_TRUE(test::makeFolderChain(chain, levels, "end"));
        }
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
            EXPECT_EQ(foldersMode ? test::folderChainBottom(dest / "C", levels)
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
