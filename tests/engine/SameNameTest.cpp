// tandrel-join's same-name rules and its skip of unchanged files: each rule within a run and
// against a destination that holds files already, in both modes, however the workers are timed;
// and the dry run says, file by file, what the run then does.

#include "join/copy/SameNameRule.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FatImage.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

using namespace tandrel;
using tandrel::test::readFile;
using Action = PlannedCopy::Action;
using Type = JoinEvent::Type;

namespace {

// Each file below root with its content: "A/x.txt=ax A/y.txt=..." in name order.
std::string contents(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != decltype(it)(); ++it)
        if (it->is_regular_file())
            files[it->path().lexically_relative(root).generic_u8string()] = readFile(it->path());
    std::string out;
    for (const auto& [name, content] : files)
        out += (out.empty() ? "" : " ") + name + "=" + content;
    return out;
}

using Decision = std::tuple<Action, std::string, std::string>; // action, source, target

// The decisions a run's events tell, file by file: a dry run's plans, or what a real run did.
std::set<Decision> decisions(const test::RecordedEvents& recorded) {
    std::set<Decision> out;
    for (const JoinEvent& e : recorded.events) {
        const bool told = e.type == Type::Planned || e.type == Type::Copied ||
                          e.type == Type::Replaced ||
                          (e.type == Type::Skipped && e.file.action != Action::Skip &&
                           e.file.action != Action::Exclude);
        if (told)
            out.emplace(e.file.action, e.file.source.generic_u8string(),
                        e.file.target.generic_u8string());
    }
    return out;
}

const fs::file_time_type kBase = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);

struct SameNameTest : test::JoinFixture {
    // A file of a given age in seconds past a fixed hour: "newer" reads these.
    void plant(const fs::path& name, const std::string& content, int second) {
        t.file(name, content);
        fs::last_write_time(t / name, kBase + std::chrono::seconds(second));
    }
    // Two entries whose namesakes meet within the first entry (files-only mode), across the
    // entries, and with files the destination holds already. In files-only mode the
    // destination itself holds them; in folders mode its folder A, which both entries fill.
    void plantSources(bool foldersMode) {
        const fs::path there = foldersMode ? "dest/A" : "dest";
        plant(there / "x.txt", "old", 1000);
        plant(there / "same.txt", "same", 100);
        plant("A/x.txt", "ax", 3000);
        plant("A/same.txt", "same", 500);
        plant("A/sub/x.txt", "asubx", 2000);
        plant("C/A/x.txt", "b", 4000);
        plant("C/A/same.txt", "same", 600);
        entries = {t / "A", t / "C/A"};
    }
    void slowWorkers(JoinEngine& engine, unsigned seed) {
        random_.seed(seed);
        engine.pipeline().beforeEachCopy = [this] {
            std::unique_lock<std::mutex> lock(randomLock_);
            const auto pause = std::chrono::microseconds(random_() % 1500);
            lock.unlock();
            std::this_thread::sleep_for(pause);
        };
    }
    // A dry run, then the real run with slowed workers: each must decide as the other.
    void dryThenReal(bool foldersMode, unsigned seed) {
        const std::set<Decision> planned = decisions(request(entries, foldersMode, RunKind::Dry));
        const test::RecordedEvents done = request(entries, foldersMode, RunKind::Real,
                                                  [&](JoinEngine& e) { slowWorkers(e, seed); });
        EXPECT_EQ(done.count(Type::Failed), 0u);
        EXPECT_EQ(planned, decisions(done)) << "seed " << seed;
    }

    std::vector<fs::path> entries;

private:
    std::mt19937 random_;
    std::mutex randomLock_;
};

struct RuleCase {
    SameName rule;
    const char* flat;   // the destination after a files-only run
    const char* mirror; // its folder A after a folders-mode run
};

// Entry A's files are walked before its subfolder's; C/A's come last.
const RuleCase kRules[] = {
    {SameName::Replace, "same.txt=same x.txt=b", "same.txt=same sub/x.txt=asubx x.txt=b"},
    {SameName::KeepBoth, "same.txt=same x (2).txt=ax x (3).txt=asubx x (4).txt=b x.txt=old",
     "same.txt=same sub/x.txt=asubx x (2).txt=ax x (3).txt=b x.txt=old"},
    {SameName::KeepFirst, "same.txt=same x.txt=old", "same.txt=same sub/x.txt=asubx x.txt=old"},
    {SameName::Newer, "same.txt=same x.txt=b", "same.txt=same sub/x.txt=asubx x.txt=b"},
    {SameName::Larger, "same.txt=same x.txt=asubx", "same.txt=same sub/x.txt=asubx x.txt=old"},
};

} // namespace

TEST(SameNameRule, NumbersNamesAsFileManagersDoAndReadsThemBack) {
    EXPECT_EQ(SameNameRule::numbered("IMG_0001.JPG", 2), fs::path("IMG_0001 (2).JPG"));
    EXPECT_EQ(SameNameRule::numbered("archive.tar.gz", 3), fs::path("archive.tar (3).gz"));
    EXPECT_EQ(SameNameRule::numbered(".bashrc", 2), fs::path(".bashrc (2)"));
    EXPECT_EQ(SameNameRule::numbered("notes.", 2), fs::path("notes. (2)"));
    EXPECT_EQ(SameNameRule::numbered("README", 10), fs::path("README (10)"));
    for (const char* name : {"IMG_0001.JPG", "archive.tar.gz", ".bashrc", "README", "a (x).txt"})
        for (unsigned n : {2u, 3u, 17u})
            EXPECT_EQ(SameNameRule::unnumbered(SameNameRule::numbered(name, n)), fs::path(name));
    // Names that only look numbered in part stay whole.
    for (const char* name : {"a ().txt", "a(2).txt", "(2).txt", "a (2x).txt", "x)"})
        EXPECT_EQ(SameNameRule::unnumbered(name), fs::path(name)) << name;
}

// A time is compared as finely as the destination keeps it: exactly on most file systems, on
// FAT to its two seconds, rounded down or up (fusefat and Linux round down, Windows up), on exFAT
// to 10 ms, on NTFS to 100 ns. A target time off the step was not stored there: exact again.
TEST(SameNameRule, TimesCompareAsFinelyAsTheDestinationKeepsThem) {
    constexpr std::int64_t s = 1'000'000'000, fat = 2 * s, exfat = 10'000'000, ntfs = 100;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t source, target, step;
        int expected;
    } cases[] = {
        {1000 * s + 5, 1000 * s + 5, 1, 0},
        {1000 * s + 5, 1000 * s + 999'999'999, 1, -1}, // one second, yet apart
        {1001 * s + s / 2, 1000 * s, 1, 1},            // 1.5 s on ext4
        {1000 * s + 1, 1000 * s, 1, 1},
        {1001 * s + s / 2, 1000 * s, fat, 0}, // stored rounded down
        {1001 * s + s / 2, 1002 * s, fat, 0}, // stored rounded up
        {1000 * s + 1, 1002 * s, fat, 0},
        {1000 * s, 1002 * s, fat, 0}, // a whole step up: fusefat's way
        {1000 * s - 1, 1002 * s, fat, -1},
        {1004 * s + 1, 1002 * s, fat, 1},
        {1001 * s + s / 2, 1003 * s, fat, -1}, // not a time FAT stores
        {1003 * s, 1001 * s + 1, fat, 1},
        {-3 * s / 2, -2 * s, fat, 0}, // before 1970
        {-1, 0, fat, 0},
        {1000 * s + 19'999'999, 1000 * s + 10'000'000, exfat, 0},
        {1000 * s + 20'000'001, 1000 * s + 10'000'000, exfat, 1},
        {1000 * s + 199, 1000 * s + 100, ntfs, 0},
        {1000 * s + 1, 1000 * s + 100, ntfs, 0},
        {1000 * s - 1, 1000 * s + 100, ntfs, -1},
        {5, 0, 0, 1}, // a step of nothing: exact
        {3, 2, 2, 0}, // the finest step there is
        {-most - 1, 0, fat, -1},
        {most, 0, fat, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameNameRule::compareTimes(c.source, c.target, c.step), c.expected)
            << c.source << " against " << c.target << " at " << c.step;
}

namespace {

// A target folder of looks alone: each name's file, and whether it holds the source's content.
struct LookedAt : SameNameRule::Target {
    std::map<fs::path, platform::ChildInfo> files;
    std::set<fs::path> sameContent_;
    platform::ChildInfo at(const fs::path& name, std::error_code&) override {
        const auto found = files.find(name);
        return found == files.end() ? platform::ChildInfo() : found->second;
    }
    bool sameContent(const fs::path& name, std::error_code&) override {
        return sameContent_.count(name) > 0;
    }
};

platform::ChildInfo fileOf(std::uint64_t size, std::int64_t modified,
                           platform::ChildInfo::Kind kind = platform::ChildInfo::Kind::File) {
    platform::ChildInfo info;
    info.kind = kind;
    info.size = size;
    info.modified = modified;
    return info;
}

} // namespace

// Every comparison the rule makes, at its edge: equal times and sizes, one nanosecond or one
// byte either way, the destination's step, what is not a file, and content looked at or not.
TEST(SameNameRule, EachRuleDecidesAtTheEdgesOfItsComparisons) {
    using V = NameDecision::Verdict;
    using Kind = platform::ChildInfo::Kind;
    constexpr std::int64_t T = 1'000'000'000'000'000'000, fat = 2'000'000'000, ms = 1'000'000;
    const NamePolicy update{SameName::Replace, Unchanged::SameSizeAndTime, Identical::Write,
                            NewerTarget::Keep};
    const NamePolicy skip{SameName::Replace, Unchanged::SameSizeAndTime, Identical::Write};
    const NamePolicy checksum{SameName::Replace, Unchanged::SameContent, Identical::Write};
    const auto rule = [](SameName r) { return NamePolicy{r, Unchanged::Copy, Identical::Skip}; };
    // A policy on a destination that keeps times to a step.
    struct OnStep : NamePolicy {
        OnStep(NamePolicy p, std::int64_t step = 1) : NamePolicy(p), timeStep(step) {}
        std::int64_t timeStep;
    };
    const auto onFat = [&](NamePolicy p) { return OnStep(p, fat); };
    const auto both = [](NamePolicy p) { return p.rule = SameName::KeepBoth, p; };
    const struct {
        OnStep policy;
        platform::ChildInfo source, there;
        bool same; // the file there holds the source's content
        V verdict;
        const char* name;
    } cases[] = {
        {rule(SameName::Newer), fileOf(4, T), fileOf(4, T), false, V::Keep, "a.txt"}, // a tie
        {rule(SameName::Newer), fileOf(4, T + 1), fileOf(4, T), false, V::Replace, "a.txt"},
        {rule(SameName::Newer), fileOf(4, T - 1), fileOf(4, T), false, V::Keep, "a.txt"},
        {onFat(rule(SameName::Newer)), fileOf(4, T + 1900 * ms), fileOf(4, T), false, V::Keep,
         "a.txt"},
        {onFat(rule(SameName::Newer)), fileOf(4, T + fat + 1), fileOf(4, T), false, V::Replace,
         "a.txt"},
        {rule(SameName::Newer), fileOf(4, T + 1), fileOf(0, T, Kind::Folder), false, V::Keep,
         "a.txt"},
        {rule(SameName::Newer), fileOf(4, T), fileOf(4, T), true, V::Identical, "a.txt"},
        {rule(SameName::Larger), fileOf(4, T), fileOf(4, T), false, V::Keep, "a.txt"},
        {rule(SameName::Larger), fileOf(5, T), fileOf(4, T), false, V::Replace, "a.txt"},
        {rule(SameName::Larger), fileOf(3, T), fileOf(4, T), false, V::Keep, "a.txt"},
        {rule(SameName::Larger), fileOf(5, T), fileOf(0, T, Kind::Folder), false, V::Keep, "a.txt"},
        {rule(SameName::KeepFirst), fileOf(5, T + 1), fileOf(4, T), false, V::Keep, "a.txt"},
        {rule(SameName::Replace), fileOf(3, T - 1), fileOf(4, T), false, V::Replace, "a.txt"},
        {rule(SameName::Replace), fileOf(4, T), fileOf(0, T, Kind::Link), true, V::Replace,
         "a.txt"},
        {rule(SameName::KeepBoth), fileOf(4, T), fileOf(4, T), false, V::Write, "a (2).txt"},
        {skip, fileOf(4, T), fileOf(4, T), false, V::Unchanged, "a.txt"},
        {skip, fileOf(4, T + 1), fileOf(4, T), true, V::Replace, "a.txt"},
        {skip, fileOf(4, T - 1), fileOf(4, T), false, V::Replace, "a.txt"},
        {skip, fileOf(5, T), fileOf(4, T), false, V::Replace, "a.txt"},
        {onFat(skip), fileOf(4, T + 1900 * ms), fileOf(4, T), false, V::Unchanged, "a.txt"},
        {onFat(skip), fileOf(4, T - 1900 * ms), fileOf(4, T), false, V::Unchanged, "a.txt"},
        {update, fileOf(4, T - 1), fileOf(4, T), false, V::Newer, "a.txt"},
        {update, fileOf(4, T - 1), fileOf(4, T), true, V::Newer, "a.txt"},
        {update, fileOf(4, T + 1), fileOf(4, T), false, V::Replace, "a.txt"},
        {update, fileOf(4, T), fileOf(4, T), false, V::Unchanged, "a.txt"},
        {update, fileOf(5, T), fileOf(4, T), false, V::Replace, "a.txt"}, // as rsync -u
        {update, fileOf(4, T - 1), fileOf(4, T, Kind::Link), false, V::Replace, "a.txt"},
        {onFat(update), fileOf(4, T - 1900 * ms), fileOf(4, T), false, V::Unchanged, "a.txt"},
        {onFat(update), fileOf(4, T - fat - 1), fileOf(4, T), false, V::Newer, "a.txt"},
        {both(update), fileOf(4, T - 1), fileOf(4, T), false, V::Write, "a (2).txt"},
        {checksum, fileOf(4, T - 5), fileOf(4, T), true, V::Unchanged, "a.txt"},
        {checksum, fileOf(4, T), fileOf(4, T), false, V::Replace, "a.txt"},
        {checksum, fileOf(5, T), fileOf(4, T), true, V::Replace, "a.txt"},
        {rule(SameName::Replace), fileOf(4, T), fileOf(4, T), true, V::Identical, "a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rule " << int(c.policy.rule) << " unchanged " << int(c.policy.unchanged)
                     << " step " << c.policy.timeStep << " source " << c.source.size << "/"
                     << c.source.modified << " there " << c.there.size << "/" << c.there.modified);
        LookedAt target;
        target.files["a.txt"] = c.there;
        if (c.same)
            target.sameContent_.insert("a.txt");
        std::error_code ec;
        const NameDecision d =
            SameNameRule(c.policy, c.policy.timeStep).decide(c.source, "a.txt", target, ec);
        EXPECT_FALSE(ec);
        EXPECT_EQ(d.verdict, c.verdict);
        EXPECT_EQ(d.name, fs::path(c.name));
    }
}

// Each rule leaves what it says, in both modes, and the dry run foretells every decision
// however the copies are timed.
TEST_F(SameNameTest, EachRuleLeavesWhatItSaysAndTheDryRunForetellsIt) {
    for (const RuleCase& c : kRules)
        for (bool foldersMode : {false, true})
            for (unsigned seed : {1u, 2u, 3u}) {
                SCOPED_TRACE(testing::Message()
                             << "rule " << static_cast<int>(c.rule)
                             << (foldersMode ? " folders" : " files-only") << " seed " << seed);
                fs::remove_all(t.root());
                fs::create_directories(t / "dest");
                plantSources(foldersMode);
                namePolicy = {c.rule, Unchanged::Copy, Identical::Skip};
                dryThenReal(foldersMode, seed);
                EXPECT_EQ(contents(foldersMode ? t / "dest/A" : t / "dest"),
                          foldersMode ? c.mirror : c.flat);
            }
}

// Identical content is never written twice: a second run of any rule adds nothing and writes
// nothing, and so says its dry run. Where the later file wins, files-only mode compares the last
// of a name in the whole run, namesakes in other entries included, and folders mode the last
// file at each path below entries of one folder name.
TEST_F(SameNameTest, ASecondRunOfAnyRuleWritesNothing) {
    for (const RuleCase& c : kRules)
        for (bool foldersMode : {false, true}) {
            fs::remove_all(t.root());
            fs::create_directories(t / "dest");
            plantSources(foldersMode);
            namePolicy = {c.rule, Unchanged::Copy, Identical::Skip};
            request(entries, foldersMode);
            const std::string after = contents(t / "dest");
            const auto writeTimes = [&] {
                std::map<std::string, fs::file_time_type> times;
                for (auto& e : fs::recursive_directory_iterator(t / "dest"))
                    times[e.path().string()] = fs::last_write_time(e.path());
                return times;
            };
            const auto before = writeTimes();
            const test::RecordedEvents dry = request(entries, foldersMode, RunKind::Dry);
            const test::RecordedEvents again = request(entries, foldersMode);
            EXPECT_EQ(contents(t / "dest"), after);
            EXPECT_EQ(writeTimes(), before);
            EXPECT_EQ(dry.planned(Action::Copy) + dry.planned(Action::Replace) +
                          dry.planned(Action::KeepBoth),
                      0u);
            EXPECT_EQ(again.count(Type::Copied) + again.count(Type::Replaced), 0u);
            EXPECT_EQ(decisions(dry), decisions(again));
        }
}

// Skip unchanged: the second join onto the run's own output writes nothing, a file changed
// since is copied again, and in files-only mode only the last file of a name is compared, so
// the result equals a full run's.
TEST_F(SameNameTest, SkipUnchangedWritesOnlyWhatChanged) {
    for (Unchanged how : {Unchanged::SameSizeAndTime, Unchanged::SameContent})
        for (bool foldersMode : {false, true}) {
            fs::remove_all(t.root());
            fs::create_directories(t / "dest");
            plantSources(foldersMode);
            plant("D/d.txt", "dd", 700);
            entries = {t / "A", t / "D"}; // no namesakes across the entries
            fs::remove_all(t / "dest");
            fs::create_directories(t / "dest");
            namePolicy = {};
            request(entries, foldersMode); // every file written: the reference
            const std::string full = contents(t / "dest");
            namePolicy = {SameName::Replace, how, Identical::Write};
            const test::RecordedEvents again = request(entries, foldersMode);
            EXPECT_EQ(contents(t / "dest"), full);
            EXPECT_EQ(again.count(Type::Copied) + again.count(Type::Replaced), 0u);
            EXPECT_EQ(counted.unchanged, foldersMode ? 4u : 3u);
            EXPECT_EQ(counted.superseded, foldersMode ? 0u : 1u); // A/x.txt: A/sub/x.txt wins

            plant("D/d.txt", "DD", 700); // same size and time, other content
            plant("A/same.txt", "same, and more", 500);
            const test::RecordedEvents changed = request(entries, foldersMode);
            EXPECT_EQ(readFile(t / (foldersMode ? "dest/D/d.txt" : "dest/d.txt")),
                      how == Unchanged::SameContent ? "DD" : "dd");
            EXPECT_EQ(changed.count(Type::Copied) + changed.count(Type::Replaced),
                      how == Unchanged::SameContent ? 2u : 1u);
        }
}

// Keep-both within one files-only entry of many namesakes: each takes the number a single
// thread would have given it, whichever worker ends first.
TEST_F(SameNameTest, KeepBothNumbersNamesakesInWalkOrderWhateverTheWorkers) {
    for (int i = 0; i < 12; ++i)
        t.file("S/" + std::string(1, char('a' + i)) + "/IMG.JPG", std::string(i + 1, 'p'));
    // Walked after every IMG.JPG, whose third takes its name first: this one becomes
    // "IMG (3) (2).JPG", though on a worker of its own it could have been written first.
    for (int n = 3; n <= 6; ++n)
        t.file("S/z/deeper/IMG (" + std::to_string(n) + ").JPG", "walked last");
    namePolicy = {SameName::KeepBoth, Unchanged::Copy, Identical::Skip};
    const std::set<Decision> planned = decisions(request({t / "S"}, false, RunKind::Dry));
    const std::string first = [&] {
        request({t / "S"}, false, RunKind::Real, [&](JoinEngine& e) { slowWorkers(e, 7); });
        return contents(t / "dest");
    }();
    for (unsigned seed : {11u, 12u, 13u}) {
        fs::remove_all(t / "dest");
        fs::create_directories(t / "dest");
        const test::RecordedEvents done =
            request({t / "S"}, false, RunKind::Real, [&](JoinEngine& e) { slowWorkers(e, seed); });
        EXPECT_EQ(contents(t / "dest"), first) << "seed " << seed;
        EXPECT_EQ(decisions(done), planned) << "seed " << seed;
    }
    EXPECT_EQ(counted.keptBoth + counted.copied, 16u);
    for (int n = 3; n <= 6; ++n)
        EXPECT_EQ(readFile(t / ("dest/IMG (" + std::to_string(n) + ") (2).JPG")), "walked last");
}

// Files-only mode, where the later file wins: the last file of a name in the whole run is the
// one written and compared, so a second run onto the first's output writes nothing even where
// two entries share names, and the dry run says the same, file by file.
TEST_F(SameNameTest, FilesOnlyComparesTheLastOfANameInTheWholeRun) {
    plantSources(false);
    fs::remove_all(t / "dest");
    fs::create_directories(t / "dest");
    request(entries, false);
    const std::string full = contents(t / "dest");
    EXPECT_EQ(full, "same.txt=same x.txt=b");
    namePolicy = {SameName::Replace, Unchanged::SameSizeAndTime, Identical::Write};
    const std::set<Decision> planned = decisions(request(entries, false, RunKind::Dry));
    const test::RecordedEvents again =
        request(entries, false, RunKind::Real, [&](JoinEngine& e) { slowWorkers(e, 4); });
    EXPECT_EQ(decisions(again), planned);
    EXPECT_EQ(contents(t / "dest"), full);
    EXPECT_EQ(again.count(Type::Copied) + again.count(Type::Replaced), 0u);
    EXPECT_EQ(counted.unchanged, 2u);  // C/A's x.txt and same.txt
    EXPECT_EQ(counted.superseded, 3u); // A's x.txt, sub/x.txt and same.txt
}

// Folders mode, three backups of one home folder: entries of one folder name fill one folder,
// and where the later file wins under a rule, each path's file in the last entry that holds it is
// the only one compared and written, the earlier superseded, so a second run writes nothing and
// no older version ever stands in the destination. Without a rule, and under a rule that may
// keep an earlier file (newer), every file is decided in turn, as before; a dry run foretells
// each run file by file.
TEST_F(SameNameTest, FoldersModeComparesTheLastEntryOfAFolderName) {
    struct Case {
        const char* what;
        NamePolicy policy;
        const char* home;                  // the destination's Home after either run
        std::uint64_t written, superseded; // by the first run (copied and replaced)
        std::uint64_t writtenAgain;        // by the second
    };
    const Case cases[] = {
        {"-u",
         {SameName::Replace, Unchanged::SameSizeAndTime, Identical::Write, NewerTarget::Keep},
         "first.txt=b3 notes.txt=v3 old.txt=only1 same.txt=same sub/deep.txt=d3",
         5,
         7,
         0},
        {"--checksum",
         {SameName::Replace, Unchanged::SameContent},
         "first.txt=b3 notes.txt=v3 old.txt=only1 same.txt=same sub/deep.txt=d3",
         5,
         7,
         0},
        {"--same-name replace",
         {SameName::Replace, Unchanged::Copy, Identical::Skip},
         "first.txt=b3 notes.txt=v3 old.txt=only1 same.txt=same sub/deep.txt=d3",
         5,
         7,
         0},
        {"--same-name newer",
         {SameName::Newer, Unchanged::Copy, Identical::Skip},
         "first.txt=first is newest notes.txt=v3 old.txt=only1 same.txt=same sub/deep.txt=d3",
         8,
         0,
         0},
        {"no rule",
         {},
         "first.txt=b3 notes.txt=v3 old.txt=only1 same.txt=same sub/deep.txt=d3",
         12,
         0,
         12},
    };
    const auto backup = [&](int n, const char* path, const std::string& content, int second) {
        plant("B" + std::to_string(n) + "/Home/" + path, content, second);
    };
    for (int n = 1; n <= 3; ++n) {
        backup(n, "notes.txt", "v" + std::string(n, '+'), 1000 * n);
        backup(n, "same.txt", "same", 100 * n);
    }
    backup(1, "old.txt", "only1", 50);
    backup(1, "sub/deep.txt", "d1", 1000);
    backup(3, "sub/deep.txt", "d3", 3000);
    backup(1, "first.txt", "first is newest", 9000);
    backup(2, "first.txt", "b2", 2000);
    backup(3, "first.txt", "b3", 3000);
    plant("B3/Home/notes.txt", "v3", 3000);
    entries = {t / "B1/Home", t / "B2/Home", t / "B3/Home"};
    for (const Case& c : cases) {
        fs::remove_all(t / "dest");
        fs::create_directories(t / "dest");
        namePolicy = c.policy;
        for (int round = 0; round < 2; ++round) {
            const std::set<Decision> planned = decisions(request(entries, true, RunKind::Dry));
            const test::RecordedEvents done = request(entries, true);
            EXPECT_EQ(decisions(done), planned) << c.what << ", round " << round;
            EXPECT_EQ(contents(t / "dest/Home"), c.home) << c.what << ", round " << round;
            EXPECT_EQ(counted.copied + counted.replaced, round ? c.writtenAgain : c.written)
                << c.what << ", round " << round;
            EXPECT_EQ(counted.superseded, c.superseded) << c.what << ", round " << round;
            EXPECT_EQ(done.count(Type::Failed), 0u) << c.what;
        }
    }
    // tandrel-join counts them as the engine does, in its dry run as in its run.
    using nlohmann::json;
    const auto doneRecord = [&](std::vector<std::string> args) {
        for (const fs::path& entry : entries)
            args.push_back(entry.string());
        const test::Result r = test::runJoin(t, args);
        const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        return json::parse(last);
    };
    fs::remove_all(t / "dest");
    const std::string dest = t.folder("dest").string();
    for (const std::vector<std::string>& dry : {std::vector<std::string>{"-n"}, {}}) {
        std::vector<std::string> args{"-u", "--json", "-d", dest};
        args.insert(args.end(), dry.begin(), dry.end());
        const json first = doneRecord(args);
        EXPECT_EQ(first["copied"], 5u) << first;
        EXPECT_EQ(first["superseded"], 7u) << first;
    }
    const json again = doneRecord({"-u", "--json", "-d", dest});
    EXPECT_EQ(again["copied"].get<int>() + again["replaced"].get<int>(), 0) << again;
    EXPECT_EQ(again["unchanged"], 5u) << again;
    EXPECT_EQ(again["superseded"], 7u) << again;
#ifndef _WIN32
    // Names one by the destination's rule are one path: Home and HOME, Docs/Notes.txt and
    // docs/notes.TXT on FAT.
    const test::FatImage fat(t);
    if (!fat.mounted())
        GTEST_SKIP() << fat.why;
    t.file("C1/Home/Docs/Notes.txt", "one");
    t.file("C2/HOME/docs/notes.TXT", "second");
    window.destination = fat.mount;
    namePolicy = cases[0].policy;
    for (std::uint64_t written : {1u, 0u}) {
        request({t / "C1/Home", t / "C2/HOME"}, true);
        EXPECT_EQ(counted.copied + counted.replaced, written);
        EXPECT_EQ(counted.superseded, 1u);
        EXPECT_EQ(readFile(fat.mount / "Home/Docs/Notes.txt"), "second");
    }
#endif
}
