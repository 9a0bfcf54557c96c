// Others at work in the destination while the run fills it: another user who swaps a folder the
// run has just made for one of their own, and a second run that sweeps while this one writes.

#include "join/command/JoinRun.h"
#include "join/copy/FileCopier.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FatImage.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace tandrel;
using tandrel::test::contains;

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kFolders = 24;

// An ordinary user's process that, until stopped, renames away every folder named p<N> that
// appears in folder and makes a private one of its own in its place, as fast as it can.
pid_t startFolderThief(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(3);
    ::alarm(120); // never outlives a test that failed to stop it
    for (unsigned long n = 0;; ++n) {
        // The folder is made anew for each round: opened again each time round.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kFolders; ++i) {
            const std::string name = "p" + std::to_string(i);
            const std::string away = "away-" + std::to_string(n) + "-" + name;
            if (::renameat(dir, name.c_str(), dir, away.c_str()) == 0)
                ::mkdirat(dir, name.c_str(), 0700);
        }
        ::close(dir);
    }
}

struct Stopped {
    pid_t pid;
    ~Stopped() { stop(); }
    // Returns once the process has stopped, not merely been told to.
    void pause() const {
        int status = 0;
        if (::kill(pid, SIGSTOP) == 0)
            ::waitpid(pid, &status, WUNTRACED);
    }
    void stop() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0)
            ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

uid_t ownerOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : 0;
}

// The files below root that lie in a folder another user owns.
std::vector<fs::path> filesInOthersFolders(const fs::path& root) {
    std::vector<fs::path> leaked;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file() && ownerOf(it->path().parent_path()) == kNobody)
            leaked.push_back(it->path());
    return leaked;
}

struct RacingUsers : tandrel::test::JoinFixture {};

// Two tandrel-join runs started together with the same arguments; their statuses and errors.
struct TwoRuns {
    int status[2] = {-1, -1};
    std::string errors[2];
};

TwoRuns runTwice(const tandrel::test::TempTree& t, const std::vector<std::string>& args) {
    std::string one = test::quoted(TANDREL_JOIN_PATH);
    for (const std::string& a : args)
        one += " " + test::quoted(a);
    std::string line;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        line += "(" + one + " 2>" + test::quoted((t / ("err" + n)).string()) + "; echo $? >" +
                test::quoted((t / ("status" + n)).string()) + ") & ";
    }
    [[maybe_unused]] const int ran = std::system((line + "wait").c_str());
    TwoRuns runs;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        runs.status[i] = std::atoi(test::readFile(t / ("status" + n)).c_str());
        runs.errors[i] = test::readFile(t / ("err" + n));
    }
    return runs;
}

} // namespace

// Root joins private folders into a shared folder that anyone may write. Another user renames
// each new folder away the instant it is made and puts a folder of their own in its place: root
// must never copy into that folder, and must say why each folder was left alone.
TEST_F(RacingUsers, NewFolderReplacedByAnotherUsersFolderGetsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: an ordinary user races root's run";
    for (int i = 0; i < kFolders; ++i)
        t.file("src/A/p" + std::to_string(i) + "/secret", "private");
    for (int i = 0; i < kFolders; ++i)
        ASSERT_EQ(::chmod((t / ("src/A/p" + std::to_string(i))).c_str(), 0700), 0);
    ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((t / "dest").c_str(), 0755), 0);
    t.folder("dest/A");
    ASSERT_EQ(::chmod((t / "dest/A").c_str(), 0777), 0); // shared, without the sticky bit
    Stopped thief{startFolderThief(t / "dest/A")};
    ASSERT_GT(thief.pid, 0);
    thief.pause();
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        // Each round starts from an empty shared folder: a folder of the other user's that is
        // there before the run is one the user chose to join into, as cp -r would.
        fs::remove_all(t / "dest/A");
        t.folder("dest/A");
        ASSERT_EQ(::chmod((t / "dest/A").c_str(), 0777), 0);
        ::kill(thief.pid, SIGCONT);
        join({t / "src/A"}, true);
        thief.pause(); // still while the folder is looked at
        const std::vector<fs::path> leaked = filesInOthersFolders(t / "dest/A");
        ASSERT_TRUE(leaked.empty()) << "round " << round << ": root's private file "
                                    << leaked.front() << " lies in another user's folder";
        for (const Message& box : window.boxes)
            // Refused as another user's, or, when the swap came before the open, as replaced.
            refused +=
                contains(box.details, "the new folder was replaced by another user's folder") ||
                contains(box.details, "the folder was replaced while the run was at work");
    }
    thief.stop();
    EXPECT_GT(refused, 0) << "the other user never won a race: nothing was tested";
}

// Inside a folder this run made, a folder that is already there was put there by someone else:
// nothing goes into one of another user, while the run's own folders merge as before.
TEST_F(RacingUsers, FolderPlantedInsideANewFolderGetsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a folder of another user";
    t.file("src/A/sub/f", "x");
    t.file("src/A/sub/deeper/g", "y");
    t.file("src/A/sub/other/h", "z");
    // Planted between the making of sub and the walk's arrival in it.
    window.onEvents = [&] {
        std::error_code ignored;
        const fs::path planted = t / "dest/A/sub/deeper";
        if (fs::is_directory(t / "dest/A/sub", ignored) && fs::create_directory(planted, ignored)) {
            ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
        }
    };
    join({t / "src/A"}, true);
    EXPECT_FALSE(fs::exists(t / "dest/A/sub/deeper/g"));
    EXPECT_TRUE(contains(allText(), "deeper -> " + (t / "dest/A/sub/deeper").string() +
                                        ": the new folder was replaced by another user's folder"))
        << allText();
    EXPECT_EQ(test::readFile(t / "dest/A/sub/other/h"), "z") << "only the planted folder is left";
    EXPECT_EQ(test::readFile(t / "dest/A/sub/f"), "x");

    // A second entry of the same name merges into the folders the run made for the first.
    window.onEvents = nullptr;
    fs::remove_all(t / "dest/A");
    t.file("src2/A/sub/deeper/g2", "w");
    join({t / "src/A", t / "src2/A"}, true);
    EXPECT_EQ(window.reports().size(), 0u) << allText();
    EXPECT_EQ(test::readFile(t / "dest/A/sub/deeper/g2"), "w");
}

// Two runs into one destination at once, on a file system without nameless files: each sweeps
// the folders the other is filling, and must never take a temporary file that is being written
// for a leftover, not even in the instant between its making and its lock.
TEST_F(RacingUsers, TwoRunsSweepingEachOthersFoldersLoseNoCopy) {
    // Every copy takes a temporary name there: FAT makes no nameless files.
    const test::FatImage fat(t, test::FatImage::Driver::KernelFirst);
    if (!fat.mounted())
        GTEST_SKIP() << fat.why;
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 8; ++file)
            t.file("src/S/d" + std::to_string(folder) + "/f" + std::to_string(folder) + "-" +
                       std::to_string(file),
                   std::string(512, static_cast<char>('a' + file)));
    for (const char* mode : {"--dest", "--files-only"})
        for (int round = 0; round < 20; ++round) {
            std::vector<std::string> args{"-q", "-d", fat.mount.string(), (t / "src/S").string()};
            if (std::string(mode) == "--files-only")
                args.insert(args.begin(), mode);
            const TwoRuns runs = runTwice(t, args);
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(runs.status[i], 0)
                    << mode << ", round " << round << ", run " << i << ": " << runs.errors[i];
        }
    EXPECT_EQ(test::readFile(fat.mount / "S/d5/f5-7"), std::string(512, 'h'));
    EXPECT_EQ(test::readFile(fat.mount / "f5-7"), std::string(512, 'h'));
    for (const auto& entry : fs::recursive_directory_iterator(fat.mount))
        EXPECT_FALSE(FileCopier::isTempName(entry.path().filename().string())) << entry.path();
}

#endif
