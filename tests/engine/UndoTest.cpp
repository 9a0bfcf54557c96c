// Undoable runs: whatever the run did (created, replaced, made folders, by any same-name rule,
// in either mode, killed at any point, on FAT), --undo puts the destination back as it was, byte
// for byte, mode and time; and an undo that cannot trust its journal touches nothing.

#include "cli/JoinSummary.h"
#include "join/command/JoinUndo.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FatImage.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tandrel;
using tandrel::test::readFile;
using tandrel::test::writeFile;

namespace {

// Everything below root as it stands: each name's kind, content, permission bits and time.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        const fs::path& p = it->path();
        const std::string name = p.lexically_relative(root).generic_u8string();
        const fs::file_status st = fs::symlink_status(p);
        std::string what = std::to_string(static_cast<int>(st.type())) + " " +
                           std::to_string(static_cast<unsigned>(st.permissions()));
        if (fs::is_regular_file(st))
            what += " " + readFile(p) + " " +
                    std::to_string(fs::last_write_time(p).time_since_epoch().count());
        out[name] = what;
    }
    return out;
}

#ifndef _WIN32
// The same as snapshot(), for FAT: each time to within the two seconds FAT keeps it to, twice
// (fusefat moves a file's time by two seconds at each rename, and the undo's way out and back in
// is two), and without the volume's label, whose time it moves too.
std::map<std::string, std::pair<std::string, std::int64_t>> fatSnapshot(const fs::path& root) {
    std::map<std::string, std::pair<std::string, std::int64_t>> out;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_u8string();
        if (name == "T")
            continue;
        const bool file = it->is_regular_file();
        out[name] = {file ? readFile(it->path()) : std::string("folder"),
                     file ? std::chrono::duration_cast<std::chrono::seconds>(
                                fs::last_write_time(it->path()).time_since_epoch())
                                .count()
                          : 0};
    }
    return out;
}

bool sameOnFat(const std::map<std::string, std::pair<std::string, std::int64_t>>& a,
               const std::map<std::string, std::pair<std::string, std::int64_t>>& b) {
    if (a.size() != b.size())
        return false;
    for (const auto& [name, what] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second.first != what.first ||
            std::abs(other->second.second - what.second) > 4)
            return false;
    }
    return true;
}

#endif

struct UndoTest : test::JoinFixture {
    // Sources that create, replace and make folders in both modes, with namesakes.
    void plant() {
        t.file("A/new.txt", "new in A");
        t.file("A/x.txt", "A's x");
        t.file("A/sub/deeper/y.txt", "A's y");
        t.file("A/sub/x.txt", "A's sub x");
        t.file("B/x.txt", "B's x, the longest");
        t.file("B/b.txt", "only in B");
        t.file("dest/x.txt", "there before");
        t.file("dest/A/x.txt", "there before in A");
        t.file("dest/A/keep.txt", "untouched");
        fs::last_write_time(t / "dest/x.txt",
                            fs::file_time_type::clock::now() - std::chrono::hours(48));
        entries = {t / "A", t / "B"};
    }
    UndoReport undoIt() { return JoinUndo(t / "dest").run(); }
    std::vector<fs::path> entries;
};

} // namespace

TEST(UndoJournalText, PathsReadBackExactlyAndNothingLeadsOut) {
    for (const std::string text : {"plain", "tab\there", "line\nend", "back\\slash", "\x01\x7f"}) {
        std::string back;
        ASSERT_TRUE(UndoJournal::unescaped(UndoJournal::escaped(text), back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(UndoJournal::escaped(text).find_first_of("\t\n"), std::string::npos);
    }
    test::TempTree t;
    const auto reads = [&](const std::string& body, std::string* why = nullptr) {
        writeFile(t / "j", "tandrel-join undo journal 1\ndestination\t1\t2\n" + body);
        std::FILE* file = std::fopen((t / "j").string().c_str(), "rb");
        UndoJournal::Contents contents;
        std::string reason;
        const bool ok = UndoJournal::read(file, contents, reason);
        std::fclose(file);
        if (why)
            *why = reason;
        return ok;
    };
    for (const std::string start :
         {"", "tandrel-join undo jo", "tandrel-join undo journal 1\ndest"}) {
        writeFile(t / "j", start); // a run killed as its journal began: it did nothing
        std::FILE* file = std::fopen((t / "j").string().c_str(), "rb");
        UndoJournal::Contents contents;
        std::string why;
        EXPECT_TRUE(UndoJournal::read(file, contents, why)) << start;
        EXPECT_FALSE(contents.begun);
        std::fclose(file);
    }
    EXPECT_TRUE(reads("create\ta/b\t1\t2\t3\t4\nend\n"));
    EXPECT_TRUE(reads("making\ta/.b.new\nfolder\ta/b\t1\t2\n"));
    EXPECT_TRUE(
        reads("started\t9\nsource\t/s\\x09t\ncreate\ta\t1\t2\t3\t4\nplaced\ta\t1\t2\t5\t6\n"));
    EXPECT_TRUE(reads("create\ta/b\t1\t2\t3\t4\nreplace\ta/b\t1\t2\t3\t4\t5")) << "cut by a kill";
    for (const char* bad :
         {"create\t../b\t1\t2\t3\t4\n", "create\t/etc/passwd\t1\t2\t3\t4\n",
          "create\ta/./b\t1\t2\t3\t4\n", "replace\ta\t1\t2\t3\t4\t../x\n", "folder\ta\tx\t2\n",
          "remove\ta\t1\t2\n", "making\t../b\n", "making\ta\t1\t2\n",
          "end\ncreate\ta\t1\t2\t3\t4\n", "placed\t../a\t1\t2\t5\t6\n", "placed\ta\t1\t2\t5\n"})
        EXPECT_FALSE(reads(bad)) << bad;
}

// A plain run and a run of every same-name rule, in both modes: undone, the destination is as
// it was, and nothing of the journal stays.
TEST_F(UndoTest, UndoneTheDestinationIsAsItWas) {
    const NamePolicy policies[] = {
        {},
        {SameName::Replace, Unchanged::SameSizeAndTime, Identical::Skip},
        {SameName::KeepBoth, Unchanged::Copy, Identical::Skip},
        {SameName::KeepFirst, Unchanged::Copy, Identical::Skip},
        {SameName::Newer, Unchanged::Copy, Identical::Skip},
        {SameName::Larger, Unchanged::Copy, Identical::Skip},
    };
    for (const NamePolicy& policy : policies)
        for (bool foldersMode : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(policy.rule)
                                            << (foldersMode ? " folders" : " files-only"));
            fs::remove_all(t.root());
            plant();
            const auto before = snapshot(t / "dest");
            namePolicy = policy;
            undo = Undo::Journal;
            const test::RecordedEvents done = request(entries, foldersMode);
            EXPECT_EQ(done.count(JoinEvent::Type::Failed), 0u);
            EXPECT_NE(snapshot(t / "dest"), before);
            const UndoReport report = undoIt();
            EXPECT_EQ(report.error, "");
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
            EXPECT_EQ(snapshot(t / "dest"), before);
        }
}

// Two undoable runs are undone one after the other, the last first; a file changed since the
// run is kept and said, and the file it replaced waits where the message says.
TEST_F(UndoTest, RunsAreUndoneLastFirstAndAChangedFileIsKept) {
    plant();
    const auto before = snapshot(t / "dest");
    undo = Undo::Journal;
    request({t / "A"}, false);
    const auto between = snapshot(t / "dest");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // another run folder's name
    request({t / "B"}, false);
    EXPECT_TRUE(undoIt().problems.empty());
    auto after = snapshot(t / "dest");
    after.erase(".tandrel-undo/run-1/moved-run-2-0"); // how putting back A's copy changed it
    EXPECT_EQ(after, between);
    writeFile(t / "dest/new.txt", "changed by hand");
    const UndoReport report = undoIt();
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("new.txt: changed since the run; kept"), std::string::npos)
        << report.problems[0];
    EXPECT_EQ(readFile(t / "dest/new.txt"), "changed by hand");
    EXPECT_EQ(readFile(t / "dest/x.txt"), "there before");
    EXPECT_EQ(undoIt().problems, report.problems) << "taken up again, the file kept said again";
    fs::remove(t / "dest/new.txt");
    EXPECT_TRUE(undoIt().problems.empty());
    EXPECT_EQ(snapshot(t / "dest"), before);
}

// No journal, a damaged one, one of another destination: an error, and nothing touched.
TEST_F(UndoTest, AnUntrustedJournalTouchesNothing) {
    plant();
    EXPECT_EQ(undoIt().error.find("no undo journal in "), 0u);
    undo = Undo::Journal;
    request(entries, true);
    const auto done = snapshot(t / "dest");
    fs::path journal;
    for (const auto& run : fs::directory_iterator(t / "dest/.tandrel-undo"))
        journal = run.path() / "journal";
    const std::string good = readFile(journal);

    writeFile(journal, good + "folder\t../../etc\t1\t2\nend\n");
    const auto damaged = snapshot(t / "dest");
    EXPECT_NE(undoIt().error.find("is damaged"), std::string::npos);
    EXPECT_EQ(snapshot(t / "dest"), damaged) << "nothing touched";
    writeFile(journal, good);
    const auto withGood = snapshot(t / "dest");

    fs::copy(t / "dest", t / "copy", fs::copy_options::recursive);
    const UndoReport other = JoinUndo(t / "copy").run();
    EXPECT_NE(other.error.find("belongs to another destination"), std::string::npos) << other.error;
    EXPECT_EQ(snapshot(t / "dest"), withGood);
    EXPECT_NE(done.size(), 0u);
    EXPECT_TRUE(undoIt().problems.empty());
}

#ifndef _WIN32

// Lines in the journal of the run at work in dest so far.
size_t journalLines(const fs::path& dest) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(dest / UndoJournal::kFolder, ec);
         !ec && it != fs::directory_iterator(); ++it) {
        const std::string text = readFile(it->path() / UndoJournal::kJournal);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return 0;
}

// A run killed at ten points is undone as well: whatever it had done by then goes back. The
// points lie ever further into the run, by the lines its journal has, and a little past them.
TEST_F(UndoTest, ARunKilledAnywhereIsUndone) {
    for (int i = 0; i < 60; ++i)
        t.file("S/f" + std::to_string(i) + ".txt", std::string(2000 + i, 'a' + i % 26));
    for (int i = 0; i < 60; i += 2)
        t.file("dest/f" + std::to_string(i) + ".txt", "there before " + std::to_string(i));
    const auto before = snapshot(t / "dest");
    std::mt19937 random(5);
    int undid = 0; // kill points where the run had done something
    for (int point = 0; point < 10; ++point) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string dest = (t / "dest").string(), source = (t / "S").string();
            execl(TANDREL_JOIN_PATH, "tandrel-join", "-q", "-f", "--undoable", "-d", dest.c_str(),
                  source.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const size_t lines = point == 0 ? 0 : 2 + 7 * static_cast<size_t>(point);
        for (int waited = 0; waited < 20000 && journalLines(t / "dest") < lines; ++waited)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const UndoReport report = undoIt();
        EXPECT_TRUE(report.error.empty() || report.error.find("no undo journal") == 0)
            << report.error;
        EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        EXPECT_EQ(snapshot(t / "dest"), before) << "kill point " << point;
        undid += report.removed + report.restored > 0 ? 1 : 0;
    }
    EXPECT_GE(undid, 3) << "the kills came too early to test anything";
}

// On FAT there is no trading of two names in one step: the file replaced moves out, the copy
// in, and the undo still puts back what was there.
TEST_F(UndoTest, UndoneOnFat) {
    test::FatImage fat(t);
    if (!fat.why.empty())
        GTEST_SKIP() << fat.why;
    t.file("A/x.txt", "A's x");
    t.file("A/sub/y.txt", "A's y");
    writeFile(fat.mount / "x.txt", "there before");
    fs::create_directories(fat.mount / "A");
    writeFile(fat.mount / "A/x.txt", "there before in A");
    for (const char* mode : {"-f", "-q"}) { // files-only mode, folders mode
        const auto before = fatSnapshot(fat.mount);
        const test::Result run =
            test::runJoin(t, {mode, "--undoable", "-d", fat.mount.string(), (t / "A").string()});
        EXPECT_EQ(run.status, 0) << run.err;
        // Past FUSE's second of cached attributes: the times are FAT's own, to two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const test::Result undone = test::runJoin(t, {"--undo", fat.mount.string()});
        EXPECT_EQ(undone.status, 0) << undone.err;
        EXPECT_TRUE(sameOnFat(fatSnapshot(fat.mount), before)) << mode;
        EXPECT_FALSE(fs::exists(fat.mount / UndoJournal::kFolder)) << mode;
    }
}

// Runs tandrel-join with args in a process of its own, its standard error into err.
pid_t startJoin(const std::vector<std::string>& args, const fs::path& err) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            ::dup2(fd, 2);
        std::vector<char*> argv{const_cast<char*>("tandrel-join")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TANDREL_JOIN_PATH, argv.data());
        _exit(127);
    }
    return child;
}

// Whether child has ended (status then its exit status), without waiting.
bool ended(pid_t child, int& status) {
    int raw = 0;
    if (::waitpid(child, &raw, WNOHANG) != child)
        return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

int exitStatus(pid_t child) {
    int status = -1;
    while (!ended(child, status))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return status;
}

// A record line naming the file at path below dest by its identity, size and time, as anyone
// who may look at it can write one.
std::string recordOf(const char* kind, const fs::path& dest, const std::string& path,
                     const std::string& kept = {}) {
    struct stat st {};
    ::lstat((dest / path).c_str(), &st);
    return std::string(kind) + "\t" + path + "\t" + std::to_string(st.st_dev) + "\t" +
           std::to_string(st.st_ino) + "\t" + std::to_string(st.st_size) + "\t" +
           std::to_string(std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec) +
           (kept.empty() ? "" : "\t" + kept) + "\n";
}

// Another user who may write the destination (no sticky bit: moving root's undo folder away
// first; a sticky bit: before root ever ran an undoable run) plants a journal that names root's
// files, with a file of theirs to be put in place. Root's undo obeys none of it. And a file the
// run replaced that belongs to another user is not put in place by the undo.
TEST_F(UndoTest, OnlyTheUsersOwnJournalIsObeyed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, and nobody to plant the journal";
    const struct {
        fs::perms mode;
        bool rootRanFirst;
    } cases[] = {{fs::perms::all, true}, {fs::perms::all | fs::perms::sticky_bit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rootRanFirst ? "0777" : "1777");
        fs::remove_all(t / "dest");
        t.file("dest/A/config", "root's config");
        t.file("dest/A/bin/script", "#!/bin/sh\necho root\n");
        t.file("A/new.txt", "new");
        fs::permissions(t.root(), fs::perms::all);
        fs::permissions(t / "dest", c.mode);
        undo = Undo::Journal;
        if (c.rootRanFirst)
            request({t / "A"}, true);
        const fs::path dest = t / "dest";
        struct stat destination {};
        ::stat(dest.c_str(), &destination);
        const std::string journal =
            "tandrel-join undo journal 1\ndestination\t" + std::to_string(destination.st_dev) +
            "\t" + std::to_string(destination.st_ino) + "\n" +
            recordOf("create", dest, "A/config") + recordOf("replace", dest, "A/bin/script", "1");
        const std::string planted = test::asOrdinaryUser([&]() -> std::string {
            std::error_code ec;
            if (fs::exists(dest / UndoJournal::kFolder))
                fs::rename(dest / UndoJournal::kFolder, dest / "x", ec);
            const fs::path run = dest / UndoJournal::kFolder / "run-99991231T000000Z-1";
            fs::create_directories(run, ec);
            writeFile(run / "1", "#!/bin/sh\necho nobody\n");
            writeFile(run / "journal", journal);
            fs::permissions(run / "1", fs::perms::owner_all);
            return ec ? ec.message() : readFile(run / "journal") == journal ? "" : "not written";
        });
        ASSERT_EQ(planted, "");
        const auto before = snapshot(dest);
        const UndoReport report = undoIt();
        EXPECT_NE(report.error.find(".tandrel-undo: it belongs to another user; left alone"),
                  std::string::npos)
            << report.error;
        EXPECT_EQ(snapshot(dest), before);
    }
    // Root replaces nobody's file; undone, the file kept is nobody's and stays where it is kept.
    fs::remove_all(t / "dest");
    t.file("dest/A/new.txt", "nobody's");
    ASSERT_EQ(::chown((t / "dest/A/new.txt").c_str(), 65534, 65534), 0);
    request({t / "A"}, true);
    const UndoReport report = undoIt();
    EXPECT_EQ(report.refused, 1u);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("A/new.txt: not put back: the file kept at "),
              std::string::npos)
        << report.problems[0];
    EXPECT_EQ(readFile(t / "dest/A/new.txt"), "new");
}

// Two undos of one destination at once: the second, started while the first is at work, says
// so and touches nothing; the first undoes the run whole and leaves no run folder behind.
TEST_F(UndoTest, OneUndoAtATime) {
    for (int i = 0; i < 1000; ++i) {
        t.file("S/f" + std::to_string(i), "new " + std::to_string(i));
        if (i % 2 == 0)
            t.file("dest/f" + std::to_string(i), "there before " + std::to_string(i));
    }
    const fs::path dest = t / "dest";
    const auto before = snapshot(dest);
    ASSERT_EQ(test::runJoin(t, {"-q", "-f", "--undoable", "-d", dest.string(), (t / "S").string()})
                  .status,
              0);
    const auto files = [&] {
        return std::distance(fs::directory_iterator(dest), fs::directory_iterator());
    };
    const auto all = files();
    const pid_t first = startJoin({"--undo", dest.string()}, t / "first.txt");
    int status = -1;
    bool done = false;
    while (files() == all && !(done = ended(first, status)))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    int raw = 0;
    if (!done) { // stopped at work, half way
        ::kill(first, SIGSTOP);
        ::waitpid(first, &raw, WUNTRACED);
    }
    const bool atWork = !done && fs::exists(dest / UndoJournal::kFolder);
    const test::Result second = test::runJoin(t, {"--undo", dest.string()});
    ::kill(first, SIGCONT);
    EXPECT_EQ(done ? status : exitStatus(first), 0) << readFile(t / "first.txt");
    if (atWork) {
        EXPECT_EQ(second.status, 3);
        EXPECT_NE(second.err.find("another undo is running in "), std::string::npos) << second.err;
    }
    EXPECT_EQ(snapshot(dest), before);
    EXPECT_FALSE(fs::exists(dest / UndoJournal::kFolder));
}

// Folders mode, 10,000 folders, killed as its journal grows: every folder the run made goes,
// the folder made and not yet named too.
TEST_F(UndoTest, AFoldersModeRunKilledAnywhereIsUndone) {
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            fs::create_directories(t / "src/Tree" / std::to_string(a) / std::to_string(b));
    t.file("dest/keep.txt", "there before");
    const fs::path dest = t / "dest";
    const auto before = snapshot(dest);
    for (const size_t lines : {5, 200, 2000}) {
        const pid_t child = startJoin(
            {"-q", "--undoable", "-d", dest.string(), (t / "src/Tree").string()}, t / "run.txt");
        int status = 0;
        bool done = false;
        while (journalLines(dest) < lines && !(done = ended(child, status)))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (!done) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        const test::Result undone = test::runJoin(t, {"--undo", dest.string()});
        EXPECT_EQ(undone.status, 0) << "killed at " << lines << " lines: " << undone.err;
        EXPECT_EQ(snapshot(dest), before) << "killed at " << lines << " lines";
    }
}

#endif

// A dry undo (-n) touches nothing, journal and run folder included, and foretells the real
// undo's counts, folders too, in both modes.
TEST_F(UndoTest, ADryUndoTouchesNothingAndForetellsTheUndo) {
    const auto counts = [](const UndoReport& r) {
        return std::vector<std::uint64_t>{r.removed, r.restored, r.folders, r.kept, r.refused};
    };
    for (bool foldersMode : {false, true}) {
        SCOPED_TRACE(foldersMode ? "folders" : "files-only");
        fs::remove_all(t.root());
        plant();
        const auto before = snapshot(t / "dest");
        undo = Undo::Journal;
        request(entries, foldersMode);
        const auto done = snapshot(t / "dest");
        const test::Result cli = test::runJoin(t, {"-n", "--undo", (t / "dest").string()});
        EXPECT_EQ(cli.status, 0) << cli.err;
        EXPECT_NE(cli.err.find("would be undone"), std::string::npos) << cli.err;
        EXPECT_NE(cli.err.find("would undo run-1, started "), std::string::npos) << cli.err;
        EXPECT_NE(cli.err.find("from '" + (t / "A").string() + "', '" + (t / "B").string()),
                  std::string::npos)
            << cli.err;
        const UndoReport dry = JoinUndo(t / "dest", RunKind::Dry).run();
        EXPECT_EQ(snapshot(t / "dest"), done) << "nothing touched";
        const UndoReport real = undoIt();
        EXPECT_EQ(counts(dry), counts(real));
        EXPECT_EQ(real.folders > 0, foldersMode);
        EXPECT_EQ(snapshot(t / "dest"), before);
    }
}

// Runs are undone last first by the number each took in the destination, whatever their clock
// or process: a folder of an older version (its clock ahead) comes before every numbered one,
// and run 10 after run 9.
TEST_F(UndoTest, RunsAreUndoneByTheirNumberNotTheirClock) {
    t.file("dest/x.txt", "there before");
    const struct {
        const char* source;
        const char* renamed; // the run folder's name by hand, or none
    } runs[] = {{"A", "run-20991231T235959Z-1"}, {"B", "run-9"}, {"C", nullptr}};
    const fs::path folder = t / "dest" / UndoJournal::kFolder;
    undo = Undo::Journal;
    for (const auto& run : runs) {
        t.file(std::string(run.source) + "/x.txt", std::string("from ") + run.source);
        std::set<fs::path> earlier;
        std::error_code ec; // none yet before the first run
        for (const auto& e : fs::directory_iterator(folder, ec))
            earlier.insert(e.path());
        request({t / run.source}, false);
        for (const auto& e : fs::directory_iterator(folder))
            if (!earlier.count(e.path()) && run.renamed)
                fs::rename(e.path(), folder / run.renamed);
    }
    for (const char* left : {"from B", "from A", "there before"}) {
        const UndoReport report = undoIt();
        EXPECT_TRUE(report.error.empty() && report.problems.empty()) << report.error;
        EXPECT_EQ(readFile(t / "dest/x.txt"), left);
    }
}

#ifndef _WIN32

// Whatever the undo keeps is named, counted, and exit 1: a copy changed since, one replaced
// since by a file of the same content and time, a folder that holds another's file. The journal
// stays: the next undo says it again; once the user has moved it away, the undo ends the run.
TEST_F(UndoTest, EveryFileKeptIsNamedAndTheJournalStays) {
    const fs::path dest = t / "dest";
    const struct {
        const char* path;
        void (*act)(const fs::path& dest, const fs::path& root);
        const char* said;
    } cases[] = {
        {"A/new.txt", [](const fs::path& d, const fs::path&) { writeFile(d / "A/new.txt", "x"); },
         "A/new.txt: changed since the run; kept"},
        {"A/new.txt",
         [](const fs::path& d, const fs::path& root) {
             fs::copy_file(d / "A/new.txt", root / "other");
             fs::last_write_time(root / "other", fs::last_write_time(d / "A/new.txt"));
             fs::rename(root / "other", d / "A/new.txt");
         },
         "A/new.txt: replaced since the run; kept"},
        {"B/mine.txt", [](const fs::path& d, const fs::path&) { writeFile(d / "B/mine.txt", ""); },
         "B: kept: it holds files the run did not make"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        fs::remove_all(t.root());
        plant();
        const auto before = snapshot(dest);
        undo = Undo::Journal;
        request(entries, true);
        c.act(dest, t.root());
        for (int again = 0; again < 2; ++again) {
            const test::Result undone = test::runJoin(t, {"--undo", dest.string()});
            EXPECT_EQ(undone.status, 1);
            EXPECT_NE(undone.err.find(c.said), std::string::npos) << undone.err;
            EXPECT_NE(undone.err.find(", 1 "), std::string::npos) << "counted: " << undone.err;
        }
        fs::remove(dest / c.path);
        EXPECT_EQ(test::runJoin(t, {"--undo", dest.string()}).status, 0);
        EXPECT_EQ(snapshot(dest), before);
    }
}

#endif

#ifndef _WIN32

// An edit in place that keeps the size and sets the time back (dd conv=notrunc, touch -r) is
// seen by the change time, which nobody sets back: the undo keeps the file, a created one or one
// that replaced another, and after a later run that replaced it was undone too. Unedited, the
// later run's undo putting it back does not make it "changed".
TEST_F(UndoTest, AnEditThatKeepsSizeAndTimeIsNeverRemoved) {
    const fs::path dest = t / "dest";
    // Waits, by what the system says, until a change made now gets a later change time than p's.
    const auto pastChangeTime = [&](const fs::path& p) {
        struct stat file {
        }, probe{};
        ::stat(p.c_str(), &file);
        do {
            writeFile(t / "probe", "");
            ::stat((t / "probe").c_str(), &probe);
        } while (probe.st_ctim.tv_sec == file.st_ctim.tv_sec &&
                 probe.st_ctim.tv_nsec == file.st_ctim.tv_nsec);
    };
    const auto editInPlace = [&](const fs::path& p) {
        pastChangeTime(p);
        const auto time = fs::last_write_time(p);
        std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).put('#');
        fs::last_write_time(p, time);
    };
    const struct {
        const char* path;
        bool edited, laterRunUndone;
    } cases[] = {{"A/new.txt", true, false},
                 {"A/x.txt", true, false},
                 {"A/new.txt", true, true},
                 {"A/new.txt", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << (c.edited ? " edited" : "")
                                        << (c.laterRunUndone ? ", a later run undone" : ""));
        fs::remove_all(t.root());
        plant();
        t.file("C/A/new.txt", "a later new");
        const auto before = snapshot(dest);
        undo = Undo::Journal;
        request({t / "A"}, true);
        if (c.edited)
            editInPlace(dest / c.path);
        const std::string edited = readFile(dest / c.path);
        if (c.laterRunUndone) {
            request({t / "C/A"}, true);
            pastChangeTime(dest / c.path);
            EXPECT_TRUE(undoIt().problems.empty());
        }
        const UndoReport report = undoIt();
        if (!c.edited) {
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
            EXPECT_EQ(snapshot(dest), before);
            continue;
        }
        EXPECT_EQ(report.kept, 1u);
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_NE(report.problems[0].find(std::string(c.path) + ": changed since the run; kept"),
                  std::string::npos)
            << report.problems[0];
        EXPECT_EQ(readFile(dest / c.path), edited);
    }
}

#endif

#ifndef _WIN32

// --undo --json: each step a record, the closing record counting them, for a dry undo too; and
// --verbose says each step in words. A file kept is a record with its reason.
TEST_F(UndoTest, AnUndoTellsItsStepsAsRecords) {
    const fs::path dest = t / "dest";
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "dry" : "real");
        fs::remove_all(t.root());
        plant();
        undo = Undo::Journal;
        request(entries, true);
        writeFile(dest / "A/new.txt", "changed");
        const test::Result words =
            test::runJoin(t, {"-n", "-v", "--undo", dest.string()}); // touches nothing
        EXPECT_NE(words.out.find("removed B/b.txt\n"), std::string::npos) << words.out;
        const test::Result undone =
            test::runJoin(t, dry ? std::vector<std::string>{"-n", "--json", "--undo", dest.string()}
                                 : std::vector<std::string>{"--json", "--undo", dest.string()});
        EXPECT_EQ(undone.status, 1) << undone.err;
        std::map<std::string, std::uint64_t> steps;
        nlohmann::json last;
        std::istringstream lines(undone.out);
        for (std::string line; std::getline(lines, line);) {
            last = nlohmann::json::parse(line);
            if (last["type"] == "undo")
                ++steps[last["action"].get<std::string>()];
            if (last["action"] == "kept") {
                EXPECT_EQ(last["path"], "A/new.txt");
            }
        }
        EXPECT_EQ(last["type"], "undone");
        EXPECT_EQ(last["dry_run"], dry);
        EXPECT_EQ(last["removed"], steps["removed"]);
        EXPECT_EQ(last["restored"], steps["restored"]);
        EXPECT_EQ(last["folders_removed"], steps["folder-removed"]);
        EXPECT_EQ(steps["kept"], 1u);
        EXPECT_GT(steps["removed"] * steps["restored"] * steps["folder-removed"], 0u);
    }
}

#endif

#ifndef _WIN32

// A run killed as it wrote a temporary file into a folder it made leaves it there: the undo
// sweeps it, as a run sweeps a dead writer's, and removes the folder.
TEST_F(UndoTest, AKilledRunsTemporaryFileDoesNotKeepItsFolder) {
    plant();
    const auto before = snapshot(t / "dest");
    undo = Undo::Journal;
    request(entries, true);
    fs::path journal;
    for (const auto& run : fs::directory_iterator(t / "dest" / UndoJournal::kFolder))
        journal = run.path() / UndoJournal::kJournal;
    std::string text = readFile(journal);
    writeFile(journal, text.substr(0, text.rfind("end\n"))); // killed before it ended
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ::waitpid(gone, nullptr, 0);
    t.file("dest/B/.tandrel-" + std::to_string(gone) + "-0.part", "");
    const UndoReport report = undoIt();
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(snapshot(t / "dest"), before);
}

// The bytes the regular files in a run folder hold, as the file system counts them.
std::uintmax_t bytesKept(const fs::path& run) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(run))
        bytes += entry.is_regular_file() ? entry.file_size() : 0;
    return bytes;
}

// The run folders a destination keeps, oldest first, a space between.
std::string runsKept(const fs::path& dest) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dest / UndoJournal::kFolder, ec);
         !ec && it != fs::directory_iterator(); ++it)
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), UndoJournal::runBefore);
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// What a destination keeps for undoing is seen, and freed: each run listed, oldest first, with
// what it did and the bytes it keeps, the listing changing nothing; the oldest run dropped, or
// all, only the user's own, and the runs left still undone.
TEST_F(UndoTest, TheRunsKeptAreListedAndFreed) {
    const fs::path dest = t / "dest";
    const fs::path kept = dest / UndoJournal::kFolder;
    const auto bytes = [&](const std::string& run) {
        return std::to_string(bytesKept(kept / run));
    };
    enum class Tamper { None, OpenToOthers, ForeignRun };
    struct Case {
        const char* what;
        int runs; // undoable runs into dest: of A, then of B
        Tamper tamper;
        std::vector<std::string> args;
        int status;
        std::function<std::vector<std::string>()> says; // in order, on standard output and error
        const char* left;                               // the runs kept after
        bool saidAfter = false; // says() read after the command, else before (what it frees)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"nothing kept", 0, Tamper::None, {"--undo-list"}, 0,
         [&] { return std::vector<std::string>{"nothing kept in '" + dest.string() + "'\n"}; }, ""},
        {"two runs, oldest first", 2, Tamper::None, {"--undo-list"}, 0,
         [&] {
             return std::vector<std::string>{
                 "run-1, started ", "from '" + (t / "A").string() + "'",
                 ": 3 created, 1 replaced, " + bytes("run-1") + " bytes kept\n", "run-2, started ",
                 ": 2 created, 0 replaced, " + bytes("run-2") + " bytes kept\n"};
         }, "run-1 run-2"},
        {"as records", 1, Tamper::None, {"--json", "--undo-list"}, 0,
         [&] {
             return std::vector<std::string>{
                 R"({"type":"kept-run","run":"run-1","started_ns":)",
                 R"("ended":true,"created":3,"replaced":1,"bytes":)" + bytes("run-1") + ","};
         }, "run-1"},
        {"open to others", 1, Tamper::OpenToOthers, {"--undo-list"}, 3,
         [] { return std::vector<std::string>{"other users may write it"}; }, "run-1"},
        {"the oldest forgotten", 2, Tamper::None, {"--undo-forget"}, 0,
         [&] { return std::vector<std::string>{"forgot run-1: " + bytes("run-1") + " bytes freed"}; },
         "run-2"},
        {"a dry forget", 2, Tamper::None, {"-n", "--undo-forget-all"}, 0,
         [] { return std::vector<std::string>{"would forget run-1", "would forget run-2"}; },
         "run-1 run-2"},
        {"all forgotten", 2, Tamper::None, {"--json", "--undo-forget-all"}, 0,
         [&] {
             return std::vector<std::string>{
                 R"({"type":"forgotten","dry_run":false,"run":"run-1","bytes":)" + bytes("run-1"),
                 R"("run":"run-2","bytes":)" + bytes("run-2")};
         }, ""},
        {"another user's run", 2, Tamper::ForeignRun, {"--undo-forget-all"}, 3,
         [] { return std::vector<std::string>{"run-1: it belongs to another user"}; }, "run-1 run-2"},
        {"a run that writes nothing", 1, Tamper::None,
         {"--undoable", "--skip-unchanged", (t / "A").string(), "-d"}, 0,
         [] { return std::vector<std::string>{" 0 replaced, "}; }, "run-1"},
        {"a run's closing line", 0, Tamper::None, {"--undoable", (t / "A").string(), "-d"}, 0,
         [&] {
             return std::vector<std::string>{
                 "; " + cli::humanSize(bytesKept(kept / "run-1")) +
                 " kept for --undo (tandrel-join --undo-forget " + dest.string() + " frees it)\n"};
         }, "run-1", true},
    };
    // clang-format on
    // Below dest, its undo folder left out.
    const auto files = [&] {
        auto all = snapshot(dest);
        all.erase(all.lower_bound(UndoJournal::kFolder), all.lower_bound(".tandrel-undp"));
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(t.root());
        plant();
        std::vector<std::map<std::string, std::string>> after = {files()}; // each run's
        undo = Undo::Journal;
        for (int run = 0; run < c.runs; ++run) {
            request({t / (run == 0 ? "A" : "B")}, true);
            after.push_back(files());
        }
        if (c.tamper == Tamper::OpenToOthers)
            fs::permissions(kept, fs::perms::all);
        if (c.tamper == Tamper::ForeignRun) {
            ASSERT_EQ(::chown((kept / "run-1").c_str(), 65534, 65534), 0);
        }
        const std::string runs = runsKept(dest);
        const auto between = snapshot(dest);
        std::vector<std::string> says = c.saidAfter ? std::vector<std::string>() : c.says();
        std::vector<std::string> args = c.args;
        args.push_back(dest.string());
        const test::Result done = test::runJoin(t, args);
        says = c.saidAfter ? c.says() : says;
        // Said only by a run that keeps something.
        EXPECT_EQ(c.saidAfter, (done.out + done.err).find("kept for --undo") != std::string::npos)
            << done.err;
        EXPECT_EQ(done.status, c.status) << done.err;
        size_t at = 0;
        for (const std::string& said : says) {
            at = (done.out + done.err).find(said, at);
            ASSERT_NE(at, std::string::npos) << said << " in\n" << done.out << done.err;
        }
        EXPECT_EQ(runsKept(dest), c.left);
        if (runsKept(dest) == runs) {
            EXPECT_EQ(snapshot(dest), between) << "nothing changed";
        }
        if (c.tamper == Tamper::ForeignRun) {
            ASSERT_EQ(::chown((kept / "run-1").c_str(), 0, 0), 0);
        }
        if (c.tamper == Tamper::OpenToOthers)
            fs::permissions(kept, fs::perms::owner_all);
        // The runs left undo as ever; the runs forgotten stay done.
        const auto count = [](const std::string& names) {
            return names.empty() ? 0 : std::count(names.begin(), names.end(), ' ') + 1;
        };
        const size_t forgotten = std::max<std::ptrdiff_t>(count(runs) - count(c.left), 0);
        while (!runsKept(dest).empty())
            ASSERT_TRUE(undoIt().problems.empty());
        EXPECT_EQ(files(), after[forgotten]);
    }
}

#endif
