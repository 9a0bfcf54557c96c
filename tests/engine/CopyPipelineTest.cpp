// The copies run on worker threads; what lands where, and what is said, must be what a single
// thread would have done, however the workers are slowed down.

#include "join/command/JoinRun.h"
#include "join/copy/FolderWalker.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tandrel;
using tandrel::test::FakeWindow;
using tandrel::test::readFile;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

// Sleeps a random few hundred microseconds before each copy, differently on every run.
class RandomDelays {
public:
    explicit RandomDelays(unsigned seed) : random_(seed) {}
    void operator()() {
        int micros = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            micros = std::uniform_int_distribution<int>(0, 200)(random_);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }

private:
    std::mutex mutex_;
    std::mt19937 random_;
};

struct Pipeline : tandrel::test::JoinFixture {
    // A run whose workers are slowed down at random, differently for every seed.
    void join(unsigned seed) {
        window.boxes.clear();
        RandomDelays delays(seed);
        EXPECT_EQ(
            run([&delays](JoinRun& r) { r.pipeline().beforeEachCopy = [&delays] { delays(); }; }),
            JoinRun::Outcome::Done);
    }
};

} // namespace

TEST_F(Pipeline, LaterWinsWhateverTheWorkersDo) {
    // One name in every folder of three entries, two levels deep, beside other files.
    std::vector<fs::path> entries;
    for (int e = 0; e < 3; ++e) {
        const std::string entry = "e" + std::to_string(e);
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 3; ++b) {
                const std::string folder =
                    entry + "/a" + std::to_string(a) + "/b" + std::to_string(b);
                t.file(folder + "/same.txt", folder);
                t.file(entry + "/a" + std::to_string(a) + "/same.txt", entry + std::to_string(a));
                for (int f = 0; f < 5; ++f)
                    t.file(folder + "/other" + std::to_string(a * 100 + b * 10 + f), "o");
            }
        t.file(entry + "/same.txt", entry);
        entries.push_back(t / entry);
    }
    // A single thread copies in walk order: the last folder of the last entry's walk wins.
    FolderList walk{slash(entries.back())};
    AddSubfolders(walk);
    const std::string survivor = readFile(walk.back() / "same.txt");

    window.entries = entries;
    window.foldersMode = false;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        fs::remove(t / "dest/same.txt");
        join(seed);
        ASSERT_EQ(readFile(t / "dest/same.txt"), survivor) << "seed " << seed;
    }

    // Folders mode: two entries of one last name merge, and the later one's files win.
    t.file("x/one/Photos/a/pic", "first");
    t.file("y/two/Photos/a/pic", "second");
    window.entries = {t / "x/one/Photos", t / "y/two/Photos"};
    window.foldersMode = true;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        join(seed);
        ASSERT_EQ(readFile(t / "dest/Photos/a/pic"), "second") << "seed " << seed;
    }
}

TEST_F(Pipeline, FailuresComeInTheSameOrderEveryTime) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file systems hold no FIFOs";
#else
    // Files that cannot be copied, spread over folders and mixed with files that can.
    for (int a = 0; a < 5; ++a)
        for (int f = 0; f < 8; ++f) {
            t.folder("src/d" + std::to_string(a));
            const std::string name = "src/d" + std::to_string(a) + "/f" + std::to_string(f);
            if (f % 3 == 0)
                ASSERT_EQ(::mkfifo((t / name).c_str(), 0644), 0);
            else
                t.file(name, name);
        }
    window.entries = {t / "src"};
    for (bool foldersMode : {false, true}) {
        window.foldersMode = foldersMode;
        std::string first;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            join(seed);
            const std::string said =
                foldersMode ? window.reports().at(0).details : window.boxes.at(0).details;
            ASSERT_FALSE(said.empty());
            if (seed == 1)
                first = said;
            EXPECT_EQ(said, first) << "seed " << seed;
        }
    }
#endif
}
