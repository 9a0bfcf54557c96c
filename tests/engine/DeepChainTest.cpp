// A chain of folders far deeper than any path: entering a folder must cost the same at depth
// 20,000 as at depth 5, or a chain planted in a source stretches a run to hours. The cost is
// counted in the bytes the join allocates (a path built from the top for each folder is bytes
// that grow with the depth); bench/run times the same chains ("bare chains").

#include "join/command/JoinRun.h"
#include "tests/engine/AllocatedBytes.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FolderChain.h"
#include "tests/support/JoinFixture.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <cstdint>
#include <cstdlib>

using namespace tandrel;

namespace {

struct DeepChain : tandrel::test::JoinFixture {
    ~DeepChain() override { // too deep for the library's own removal
        [[maybe_unused]] const int removed =
            std::system(("rm -rf " + test::quoted(t.root().string()) + "/*").c_str());
    }

    // The bytes a join of the chain of levels into a fresh destination allocates.
    std::uint64_t bytesToJoin(int levels, bool foldersMode) {
        const std::string name = std::to_string(levels) + (foldersMode ? "m" : "f");
        const fs::path chain = t / ("chain" + std::to_string(levels)) / "C";
        if (!fs::exists(chain)) {
            fs::create_directories(chain);
            EXPECT_TRUE(test::makeFolderChain(chain, levels, "end"));
        }
        const fs::path dest = t / ("dest" + name);
        fs::create_directory(dest);
        window.destination = test::slash(dest);
        const std::uint64_t before = test::bytesAllocated();
        EXPECT_EQ(join({chain}, foldersMode), JoinRun::Outcome::Done);
        const std::uint64_t bytes = test::bytesAllocated() - before;
        EXPECT_EQ(window.reports().size(), 0u) << allText();
        EXPECT_EQ(foldersMode ? test::folderChainBottom(dest / "C", levels)
                              : test::readFile(dest / "bottom"),
                  "end");
        return bytes;
    }
};

} // namespace

// Four times the depth allocates four times as much at most; a cost that grows with the depth
// of each folder allocates sixteen times as much.
TEST_F(DeepChain, EnteringAFolderCostsTheSameAtAnyDepth) {
    for (bool foldersMode : {true, false}) {
        const std::uint64_t shallow = bytesToJoin(5000, foldersMode);
        const std::uint64_t deep = bytesToJoin(20000, foldersMode);
        EXPECT_LT(deep, 6 * shallow)
            << (foldersMode ? "folders mode: " : "files-only mode: ") << shallow
            << " bytes at 5,000, " << deep << " bytes at 20,000";
    }
}

#endif
