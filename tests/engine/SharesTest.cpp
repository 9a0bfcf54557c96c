// A share (NFS, SMB, sshfs) answers each request after a round trip: the run keeps many copies
// in flight there, within the descriptors it may hold, and back to a few on local disks, with
// the same results.

#include "cli/JoinReport.h"
#include "join/command/JoinEngine.h"
#include "join/copy/FileCopier.h"
#include "join/copy/LeftoverSweep.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/SlowShareMount.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>

#ifndef _WIN32

#include <sys/resource.h>
#include <unistd.h>

using namespace tandrel;
using Type = JoinEvent::Type;

namespace {

struct Shares : tandrel::test::JoinFixture {
    void plant(const std::string& root, int folders, int files) {
        for (int d = 0; d < folders; ++d)
            for (int f = 0; f < files; ++f)
                t.file(root + "/d" + std::to_string(d) + "/f" + std::to_string(f),
                       std::string(static_cast<size_t>(100 + d * files + f), 'a' + f % 26));
    }
    // What the files of a tree hold, by their path below it, in the order of the paths.
    std::string contents(const fs::path& root) {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), root).string() + "=" +
                             std::to_string(fs::file_size(entry.path())) + "\n");
        std::string all;
        for (const std::string& file : files)
            all += file;
        return all;
    }
};

} // namespace

// Onto a share many copies are in flight, as many as the descriptors allow; from a local source
// into a local folder the run goes back to a few. Every file arrives whole, and every copy is
// told once.
TEST_F(Shares, ManyCopiesInFlightOnAShareAndFewLocally) {
    const test::SlowShareMount share(t, "share", "--delay=200");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    plant("S", 6, 40);
    window.destination = test::slash(share.mount);
    std::atomic<size_t> onShare{0};
    const test::RecordedEvents run =
        request({t / "S"}, true, RunKind::Real, [&](JoinEngine& engine) {
            engine.pipeline().beforeEachCopy = [&engine, &onShare] {
                onShare = engine.pipeline().workers(); // read on a worker: set before any copy
            };
        });
    const size_t budgetAllows = std::max<size_t>(2, CopyPipeline::descriptorBudget() / 4);
    EXPECT_EQ(onShare, std::min<size_t>(32, budgetAllows));
    EXPECT_EQ(run.count(Type::Copied), 240u);
    EXPECT_EQ(run.count(Type::Failed), 0u);
    EXPECT_EQ(contents(share.mount / "S"), contents(t / "S"));

    // The next entry is local to local: the run goes back to the workers a disk rewards.
    window.destination = test::slash(t.folder("local"));
    plant("L", 2, 5);
    JoinRequest both;
    both.entries = {share.mount / "S", t / "L"};
    both.destination = t / "local";
    JoinEngine engine(both);
    engine.run();
    EXPECT_EQ(engine.pipeline().workers(),
              std::min(CopyPipeline::defaultWorkers(), std::max<size_t>(2, budgetAllows)));
    EXPECT_EQ(contents(t / "local/S"), contents(t / "S"));
    EXPECT_EQ(contents(t / "local/L"), contents(t / "L"));
}

// A tmpfs for a test's life, where root may mount one.
struct TmpfsMount {
    fs::path mount;
    explicit TmpfsMount(const fs::path& at) {
        fs::create_directories(at);
        if (::geteuid() == 0 &&
            std::system(
                ("mount -t tmpfs -o size=4m tmpfs '" + at.string() + "' 2>/dev/null").c_str()) == 0)
            mount = at;
    }
    ~TmpfsMount() {
        if (!mount.empty()) [[maybe_unused]]
            const int done = std::system(("umount '" + mount.string() + "'").c_str());
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
};

// A share is known by how it answers, whatever its mount is called, or if it is called nothing:
// from or onto one the run keeps as many copies in flight as from a listed share, onto one it
// fills a new folder out of sight, and -v and --json say what was found, once for the entry
// (the window says nothing of it). A local disk answers in its own time and is no share.
TEST_F(Shares, AShareIsKnownByHowItAnswersWhateverItsMountIsCalled) {
    const test::SlowShareMount bare(t, "bare", "--delay=1000 --subtype=");
    const std::string unlistedType = "u" + std::to_string(::getpid());
    const test::SlowShareMount unlisted(t, "unlisted", "--delay=1000 --subtype=" + unlistedType);
    if (!bare.mounted() || !unlisted.mounted())
        GTEST_SKIP() << bare.why << unlisted.why;
    const TmpfsMount tmpfs(t / "tmpfs");
    plant("S", 3, 10);
    fs::copy(t / "S", bare.mount / "S", fs::copy_options::recursive);
    const size_t budgetAllows = std::max<size_t>(2, CopyPipeline::descriptorBudget() / 4);
    const size_t onAShare = std::min<size_t>(32, budgetAllows);
    const size_t locally = std::min(CopyPipeline::defaultWorkers(), budgetAllows);
    struct Case {
        const char* what;
        fs::path source, destination;
        bool share;        // copies in flight as a share's
        bool staged;       // the new folder filled out of sight
        std::string found; // in the line -v prints
    };
    const Case cases[] = {
        {"onto a FUSE share of no subtype", t / "S", bare.mount, true, true,
         "the destination a share (fuse: "},
        {"onto a FUSE share of a type nobody lists", t / "S", unlisted.mount, true, true,
         "the destination a share (fuse." + unlistedType + ": "},
        {"from a FUSE share of no subtype", bare.mount / "S", t.folder("disk"), true, false,
         "the source is a share (fuse: "},
        {"onto tmpfs", t / "S", tmpfs.mount, false, false, "the destination a local disk (tmpfs)"},
        {"onto the tests' own disk", t / "S", t.folder("disk"), false, false,
         "the destination a local disk ("},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.destination.empty()) {
            std::printf("skipped: %s: needs root to mount a tmpfs\n", c.what);
            continue;
        }
        const fs::path into = c.destination / ("engine" + std::to_string(++n));
        fs::create_directories(into);
        window.destination = test::slash(into);
        std::atomic<size_t> workers{0};
        std::atomic<bool> seenEarly{false};
        const test::RecordedEvents run =
            request({c.source}, true, RunKind::Real, [&](JoinEngine& engine) {
                engine.pipeline().beforeEachCopy = [&] {
                    workers = engine.pipeline().workers();
                    seenEarly = seenEarly || fs::exists(into / "S");
                };
            });
        EXPECT_EQ(run.count(Type::Failed), 0u);
        EXPECT_EQ(contents(into / "S"), contents(t / "S"));
        EXPECT_EQ(workers, c.share ? onAShare : locally);
        EXPECT_EQ(!seenEarly, c.staged) << "a new folder seen before its copies ended";
        const std::vector<JoinEvent> told = run.of(Type::Storage);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(test::contains(told[0].text, std::to_string(workers) + " copies in flight"))
            << told[0].text;
        EXPECT_TRUE(test::contains(told[0].text, c.found)) << told[0].text;

        const fs::path cli = c.destination / ("cli" + std::to_string(n));
        fs::create_directories(cli);
        const test::Result said =
            test::runJoin(t, {"-v", "--json", "-d", cli.string(), c.source.string()});
        EXPECT_EQ(said.status, 0) << said.err;
        EXPECT_TRUE(test::contains(said.err, c.found)) << said.err;
        std::istringstream lines(said.out);
        size_t records = 0;
        for (std::string line; std::getline(lines, line);)
            if (const auto record = nlohmann::json::parse(line); record["type"] == "storage")
                records += test::contains(record["text"].get<std::string>(), c.found) ? 1 : 100;
        EXPECT_EQ(records, 1u) << said.out;
    }
    // The window runs the same engine, and shows no such line.
    window.destination = test::slash(t.folder("window"));
    join({bare.mount / "S"}, true);
    for (const std::string& text : window.texts())
        EXPECT_FALSE(test::contains(text, "copies in flight")) << text;
}

// Files-only mode onto a share with many workers: each name written once, with the last file of
// that name, however the copies are timed.
TEST_F(Shares, FilesOnlyOntoAShareKeepsTheLastOfEachName) {
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 20; ++f)
            t.file("S/d" + std::to_string(d) + "/n" + std::to_string(f), std::to_string(d));
    window.destination = test::slash(share.mount);
    const test::RecordedEvents run = request({t / "S"}, false);
    EXPECT_EQ(run.count(Type::Failed), 0u);
    EXPECT_EQ(run.count(Type::Copied) + run.count(Type::Replaced), 100u);
    for (int f = 0; f < 20; ++f)
        EXPECT_EQ(test::readFile(share.mount / ("n" + std::to_string(f))), "4") << f;
}

// Folders mode onto a share makes a new folder out of sight and names it once its copies have
// all ended: nobody sees it part-filled, and it comes with the mode and the files it would have
// had made in the open.
TEST_F(Shares, ANewFolderOnAShareAppearsOnlyWhole) {
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    plant("S", 3, 10);
    fs::permissions(t / "S", fs::perms(0750));
    window.destination = test::slash(share.mount);
    std::atomic<bool> seenEarly{false};
    const fs::path target = share.mount / "S";
    const test::RecordedEvents run =
        request({t / "S"}, true, RunKind::Real, [&](JoinEngine& engine) {
            engine.pipeline().beforeEachCopy = [&] {
                if (fs::exists(target))
                    seenEarly = true;
            };
        });
    EXPECT_EQ(run.count(Type::Failed), 0u);
    EXPECT_FALSE(seenEarly) << "the folder was there before its copies";
    EXPECT_EQ(contents(target), contents(t / "S"));
    const auto mask = static_cast<unsigned>(platform::fileCreationMask());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms((0750 & ~mask) | 0300));
    EXPECT_EQ(test::listing(share.mount).substr(0, 3), "S/ ") << "nothing else beside it";
}

// Under a desktop's lowest limits of descriptors a run onto a share keeps within them in both
// modes (files-only mode's stages included), and leaves nothing of its own behind.
TEST_F(Shares, BothModesOntoAShareKeepWithinALowDescriptorLimit) {
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    plant("S", 40, 5);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    fs::create_directories(share.mount / "mirror");
    fs::create_directories(share.mount / "flat");
    window.destination = test::slash(share.mount / "mirror");
    const test::RecordedEvents mirror = request({t / "S"}, true);
    window.destination = test::slash(share.mount / "flat");
    const test::RecordedEvents flat = request({t / "S"}, false);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(mirror.count(Type::Failed), 0u);
    EXPECT_EQ(flat.count(Type::Failed), 0u);
    EXPECT_EQ(contents(share.mount / "mirror/S"), contents(t / "S"));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(share.mount / "flat")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_EQ(entry.path().filename().string()[0], 'f') << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 5u) << "one file of each name, and nothing else";
}

// On a share a copy lies under a temporary name until it is complete, and holds no lock on it
// (a network lock would cost a round trip a file): its name alone must keep another run's
// sweep, meeting it in flight, from taking it for a leftover.
TEST_F(Shares, ASweepMeetingACopyInFlightLeavesIt) {
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    const std::string data(6 << 20, 'q');
    t.file("S/big", data);
    std::error_code ec;
    CopyJob job;
    job.from =
        std::make_shared<const platform::FolderHandle>(platform::FolderHandle::open(t / "S", ec));
    job.to = std::make_shared<const platform::FolderHandle>(
        platform::FolderHandle::open(share.mount, ec));
    ASSERT_FALSE(ec) << ec.message();
    job.sourceName = job.targetName = "big";
    std::string seen;
    const FileCopier copier([&] {
        for (const auto& entry : fs::directory_iterator(share.mount))
            if (FileCopier::isTempName(entry.path().filename().string()))
                seen = entry.path().filename().string();
        LeftoverSweep().sweep(*job.to); // another run's sweep, on its first look here
    });
    const CopyOutcome out = copier.copy(job);
    EXPECT_FALSE(out.failed()) << out.reason;
    EXPECT_FALSE(seen.empty()) << "the copy had a temporary name";
    EXPECT_EQ(test::readFile(share.mount / "big"), data);
}

// Another user may rename a third user's folder after the program's own pattern for a new folder
// under way, in a folder all may write in. The sweep, whoever runs it, leaves it alone and says
// so: on a share in folders mode, and on a local disk in files-only mode.
TEST_F(Shares, AFolderRenamedAfterTheProgramsPatternIsLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const test::SlowShareMount share(t, "share", "--delay=100");
    char space[17];
    std::snprintf(space, sizeof space, "%016llx",
                  static_cast<unsigned long long>(platform::processSpace()));
    const std::string planted = std::string(".tandrel-1-1-1~") + space + ".folder";
    t.file("E/e", "the entry");
    struct Case {
        const char* what;
        fs::path destination;
        bool foldersMode;
    };
    const Case cases[] = {{"a share, folders mode", share.mount, true},
                          {"a local disk, files-only mode", t.folder("local"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.destination.empty()) {
            std::printf("skipped: %s\n", share.why.c_str());
            continue;
        }
        fs::permissions(c.destination, fs::perms(0777));
        for (const char* name : {"c1", "c2", "c3"})
            t.file(c.destination / "project/docs" / name, name);
        for (const fs::path& theirs :
             {fs::path("project"), fs::path("project/docs"), fs::path("project/docs/c1"),
              fs::path("project/docs/c2"), fs::path("project/docs/c3")})
            ASSERT_EQ(::lchown((c.destination / theirs).c_str(), 1234, 1234), 0);
        ASSERT_EQ(test::asOrdinaryUser([&]() -> std::string {
                      std::error_code ec;
                      fs::rename(c.destination / "project", c.destination / planted, ec);
                      return ec ? ec.message() : "";
                  }),
                  "");
        window.destination = test::slash(c.destination);
        const test::RecordedEvents run = request({t / "E"}, c.foldersMode);
        EXPECT_EQ(run.count(Type::Failed), 0u);
        for (const char* name : {"c1", "c2", "c3"})
            EXPECT_EQ(test::readFile(c.destination / planted / "docs" / name), name);
        const std::vector<JoinEvent> notes = run.of(Type::Note);
        EXPECT_EQ(notes.size(), 1u);
        if (notes.size() == 1) {
            EXPECT_TRUE(test::contains(notes[0].text, planted + ": left alone")) << notes[0].text;
        }
    }
}

// Two runs make the same new folder on a share at once: the one that names it second removes
// its copies and counts none of them as copied, so its closing line says what the share holds.
TEST_F(Shares, TheRunThatLosesANewFoldersNameCountsNoneOfItsCopies) {
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    plant("S", 5, 50);
    window.destination = test::slash(share.mount);
    std::once_flag first;
    test::RecordedEvents winner;
    // Once the loser's folder is under way, the winner makes and names its own, whole.
    const test::RecordedEvents loser =
        request({t / "S"}, true, RunKind::Real, [&](JoinEngine& engine) {
            engine.pipeline().beforeEachCopy = [&] {
                std::call_once(first, [&] {
                    JoinRequest other;
                    other.entries = {t / "S"};
                    other.destination = share.mount;
                    other.events = &winner;
                    JoinEngine(std::move(other)).run();
                });
            };
        });
    EXPECT_EQ(winner.count(Type::Copied), 250u);
    EXPECT_EQ(winner.count(Type::Failed), 0u);
    ASSERT_EQ(loser.count(Type::Failed), 1u);
    const CopyFailures::Line failed = loser.of(Type::Failed)[0].failure;
    EXPECT_EQ(failed.path, share.mount / "S");
    EXPECT_TRUE(test::contains(failed.reason, "took the folder's name")) << failed.reason;
    EXPECT_EQ(counted.copied, 0u);
    EXPECT_EQ(counted.bytes, 0u);
    cli::CommandLine line;
    line.verbosity = cli::Verbosity::Quiet;
    cli::JoinReport report(line);
    for (const JoinEvent& event : loser.events)
        report.event(event);
    EXPECT_EQ(report.closingLine().substr(0, 34), "0 files copied, 0 replaced, 0 skip")
        << report.closingLine();
    EXPECT_EQ(contents(share.mount / "S"), contents(t / "S"));
    EXPECT_EQ(test::listing(share.mount).substr(0, 3), "S/ ") << "nothing else beside it";
}

#endif
