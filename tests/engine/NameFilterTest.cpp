// The --include and --exclude rules, read as rsync reads them, and what a join leaves out with
// them: the dry run tells each file or folder left out, and the real run does exactly that.

#include "join/copy/NameFilter.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FolderChain.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/RecordedEvents.h"

#include <gtest/gtest.h>

#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tandrel;
using Rule = NameFilter::Rule;
using Kind = NameFilter::Kind;

TEST(NameFilter, GlobsMatchAsTheShellsDoButNeverAcrossASlash) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Both "[!" and "[^" negate a set. A "]" placed first in a set is a literal. An unknown class
    // such as "[:nope:]" matches no character.
    const Case cases[] = {
        {"*.jpg", "a.jpg", true},
        {"*.jpg", "a.jpeg", false},
        {"*.jpg", ".jpg", true},
        {"IMG_????.JPG", "IMG_0001.JPG", true},
        {"IMG_????.JPG", "IMG_001.JPG", false},
        {"[a-c]*", "banana", true},
        {"[a-c]*", "date", false},
        {"[!a-c]*", "date", true},
        {"[abc", "[abc", false}, // rsync: a "[" without its "]" matches nothing
        {"[]a]", "]", true},
        {"[^a-c]x", "dx", true},
        {"[[:upper:]]*", "Upper", true},
        {"[[:upper:]]*", "upper", false},
        {"[[:nope:]]*", "n", false},
        {"\\[weird\\].txt", "[weird].txt", true},
        {"a\\b", "a\\b", true}, // no wildcard: "\\" is itself
        {"a\\b*", "ab", true},
        {"**", "a/b", true},
        {"a/**/b", "a/b", false},
        {"a/**/b", "a/x/y/b", true},
        {"a/*", "a/b", true},
        {"a/*", "a/b/c", false},
        {"*/b", "a/b", true},
        {"*", "a/b", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*", "", true},
        {"", "", true},
        {"?", "/", false},
    };
    // The failure message names the pattern and text, so a broken case is found without counting
    // rows.
    for (const Case& c : cases)
        EXPECT_EQ(NameFilter::globMatches(c.pattern, c.text), c.matches)
            << c.pattern << " on " << c.text;
}

TEST(NameFilter, TheFirstRuleThatMatchesDecides) {
    // This is the usual "only these files" list. Rule order does the work: node_modules folders go
    // first, then *.jpg files are kept, then every folder is kept so the walk goes on, and
    // anything else is dropped.
    NameFilter only;
    only.add(Rule::Exclude, "node_modules/");
    only.add(Rule::Include, "*.jpg");
    only.add(Rule::Include, "*/");
    only.add(Rule::Exclude, "*");
    EXPECT_FALSE(only.excludes("trip/a.jpg", Kind::File));
    EXPECT_TRUE(only.excludes("trip/Thumbs.db", Kind::File));
    EXPECT_FALSE(only.excludes("trip", Kind::Folder)) << "folders are walked";
    EXPECT_TRUE(only.excludes("web/node_modules", Kind::Folder));
    NameFilter folders;
    folders.add(Rule::Exclude, "node_modules/");
    EXPECT_FALSE(folders.excludes("web/node_modules", Kind::File)) << "\"/\" at the end: folders";

    NameFilter paths;
    // With a leading "/", the pattern is matched from the source's top only.
    paths.add(Rule::Exclude, "/top.txt");
    // A pattern with a "/" in it is matched against the last components of the path, and "*"
    // cannot span "deeper/". So "other/docs/a.txt" is excluded, but "docs/deeper/a.txt" is not.
    paths.add(Rule::Exclude, "docs/*.txt");
    paths.add(Rule::Exclude, "/keep/***");
    EXPECT_TRUE(paths.excludes("top.txt", Kind::File));
    EXPECT_FALSE(paths.excludes("sub/top.txt", Kind::File)) << "anchored at the source";
    EXPECT_TRUE(paths.excludes("docs/a.txt", Kind::File));
    EXPECT_FALSE(paths.excludes("docs/deeper/a.txt", Kind::File));
    EXPECT_TRUE(paths.excludes("other/docs/a.txt", Kind::File)) << "the end of the path";
    EXPECT_TRUE(paths.excludes("keep", Kind::Folder)) << "\"/***\": the folder itself";
    EXPECT_FALSE(paths.excludes("keep", Kind::File));
    EXPECT_TRUE(paths.excludes("keep/a/b", Kind::File));

    NameFilter prefixed; // as rsync reads --include and --exclude: "+ " and "- " say which
    // The "+ " or "- " prefix wins over the Rule passed in. An empty string back means the rule
    // was taken.
    EXPECT_EQ(prefixed.add(Rule::Exclude, "+ *.c"), "");
    EXPECT_EQ(prefixed.add(Rule::Include, "- *"), "");
    EXPECT_FALSE(prefixed.excludes("a.c", Kind::File));
    EXPECT_TRUE(prefixed.excludes("a.h", Kind::File));
    EXPECT_EQ(prefixed.add(Rule::Exclude, "!"), "") << "\"!\" drops the rules before it";
    EXPECT_FALSE(prefixed.excludes("a.h", Kind::File));
    // Each of these is refused with a message: rule modifiers, merge and dir-merge rules, and a
    // prefix with no pattern after it.
    for (const char* refused : {"-! x", "+s x", "-p", "-/ x", "-C", ". rules", ": .rsync-filter",
                                ":- .gitignore", "- ", "+ "})
        EXPECT_NE(prefixed.add(Rule::Exclude, refused), "") << refused;
    // Refused rules add nothing, so the list is still empty after the "!" above.
    EXPECT_TRUE(prefixed.empty());
    // These only look like prefixed rules: there is no space after "-" or "+", or the text is a
    // bare "-". Each is taken as an ordinary pattern.
    for (const char* pattern : {"._*", ".new", ".git/", "-rf", "-", ":x"})
        EXPECT_EQ(prefixed.add(Rule::Exclude, pattern), "") << pattern;
    EXPECT_FALSE(NameFilter().excludes("anything", Kind::File));
}

// A match steps through the pattern's states once a character: a hostile pattern against long
// names costs at most the text's length times the pattern's, "**" or not.
TEST(NameFilter, AMatchCostsAtMostTheTextTimesThePattern) {
    // The names are all "a" and every pattern needs a "b" (or is anchored), so each match has to
    // fail. A backtracking matcher would try every way to split the stars.
    const std::string name(255, 'a');
    for (const std::string pattern : {"*a*a*a*a*a*a*a*b", "**a**a**a**a**a**a**a**b",
                                      "*a*a*a*a/**a**b", "d/**a*a*?*?*b", "/**a**a**a**b/"}) {
        NameFilter filter;
        filter.add(Rule::Exclude, pattern);
        // steps() is a running counter shared by all matches, so only the difference taken here
        // counts.
        const std::uint64_t before = NameFilter::steps();
        EXPECT_FALSE(filter.excludes(name + "/" + name + "/" + name, Kind::Folder)) << pattern;
        // The budget is three names of 255 characters, each with a separator: 3 × 256 = 768. For
        // "*a*a*a*a*a*a*a*b" the bound is 768 × (16 + 2) = 13,824 steps.
        const std::uint64_t text = 3 * (name.size() + 1);
        EXPECT_LE(NameFilter::steps() - before, text * (pattern.size() + 2)) << pattern;
    }
}

namespace {

// This is an empty subclass of JoinFixture, so these tests get their own TEST_F name.
struct Filtered : tandrel::test::JoinFixture {};

// This collects the source path of each event of one type. The action is checked only for Planned
// events, so the Copied count below passes {} as the action. A multiset keeps repeats, so a file
// told twice would show up.
std::multiset<std::string> sources(const test::RecordedEvents& run, JoinEvent::Type type,
                                   PlannedCopy::Action action) {
    std::multiset<std::string> out;
    for (const JoinEvent& e : run.events)
        if (e.type == type && (type != JoinEvent::Type::Planned || e.file.action == action))
            out.insert(e.file.source.string());
    return out;
}

} // namespace

// A join with filters, in both modes: an excluded folder is not walked, each file or folder left
// out is told as excluded, by the dry run as by the real run, and only what is left in arrives.
TEST_F(Filtered, TheDryRunTellsWhatTheFiltersLeaveOutAndTheRunDoesIt) {
    t.file("S/trip/a.jpg", "a");
    t.file("S/trip/Thumbs.db", "t");
    t.file("S/trip/.DS_Store", "d");
    // x.jpg lies inside node_modules. It is never seen, and the folder counts once among the
    // excluded.
    t.file("S/web/node_modules/lib/x.jpg", "x");
    t.file("S/web/logo.jpg", "l");
    t.file("S/notes.txt", "n");
    // Each layout gets its own destination, "m" or "f", so the two passes do not see each other's
    // output.
    for (const bool foldersMode : {true, false}) {
        window.destination = test::slash(t.folder(foldersMode ? "m" : "f"));
        // Each call builds a fresh request with the same four rules as the unit test above, so the
        // dry run and the real run filter alike.
        const auto run = [&](RunKind kind) {
            JoinRequest request;
            request.entries = {t / "S"};
            request.destination = window.destination;
            request.layout = foldersMode ? JoinRequest::Layout::Mirror : JoinRequest::Layout::Flat;
            request.run = kind;
            request.filter.add(Rule::Exclude, "node_modules/");
            request.filter.add(Rule::Include, "*.jpg");
            request.filter.add(Rule::Include, "*/");
            request.filter.add(Rule::Exclude, "*");
            test::RecordedEvents recorded;
            request.events = &recorded;
            JoinEngine(request).run();
            return recorded;
        };
        const test::RecordedEvents dry = run(RunKind::Dry);
        const test::RecordedEvents real = run(RunKind::Real);
        using Type = JoinEvent::Type;
        using Action = PlannedCopy::Action;
        const std::multiset<std::string> left = sources(dry, Type::Planned, Action::Exclude);
        EXPECT_EQ(left.size(), 4u) << "Thumbs.db, .DS_Store, node_modules, notes.txt";
        // The real run reports an exclusion as a Skipped event whose action is Exclude.
        EXPECT_EQ(left, sources(real, Type::Skipped, Action::Exclude));
        EXPECT_EQ(sources(dry, Type::Planned, Action::Copy), sources(real, Type::Copied, {}));
        EXPECT_EQ(real.count(Type::Copied), 2u);
        // The last event carries the run's tally.
        EXPECT_EQ(real.events.back().tally.excluded, 4u);
        // Mirror keeps S/, S/trip/ and S/web/. Flat keeps only the two file names.
        if (foldersMode)
            EXPECT_EQ(test::listing(t / "m"), "S/ S/trip/ S/trip/a.jpg S/web/ S/web/logo.jpg");
        else
            EXPECT_EQ(test::listing(t / "f"), "a.jpg logo.jpg");
    }
}

#ifndef _WIN32
// A pattern with "/" or "**" costs as much in a folder at depth 1,600 as at depth 100: it is
// matched against the names it holds, and a "**" pattern's state is kept for each folder.
TEST_F(Filtered, APatternCostsTheSameAtAnyDepth) {
    // Each call builds a chain of nested folders `levels` deep with one file, "end", at the
    // bottom. It then dry-runs a join of that chain and returns the matcher steps the run spent.
    const auto work = [&](int levels) {
        const fs::path chain = t / ("chain" + std::to_string(levels)) / "C";
        fs::create_directories(chain);
        EXPECT_TRUE(test::makeFolderChain(chain, levels, "end"));
        JoinRequest request;
        request.entries = {chain};
        request.destination = t.folder("dest" + std::to_string(levels));
        request.run = RunKind::Dry;
        for (const char* pattern : {"x/y", "/d/d/q", "**/q", "d/**/q", "/d/**/q/"})
            request.filter.add(Rule::Exclude, pattern);
        test::RecordedEvents recorded;
        request.events = &recorded;
        const std::uint64_t before = NameFilter::steps();
        JoinEngine(request).run();
        // Only one Planned event appears, so none of the five patterns leaves anything out.
        EXPECT_EQ(recorded.count(JoinEvent::Type::Planned), 1u) << "the file at the bottom";
        return NameFilter::steps() - before;
    };
    const std::uint64_t shallow = work(100);
    const std::uint64_t deep = work(1600);
    // The deep chain has 16 times the folders. Per-folder work that stays constant keeps the ratio
    // near 16, with slack up to 20. Matching each whole path at every level would grow about 16 ×
    // 16 = 256 times.
    EXPECT_LT(deep, 20 * shallow) << "16 times the folders: " << shallow << " then " << deep;
}

// The options read in the order given, a pattern file as rsync's --exclude-from reads one.
TEST(Cli, FiltersComeInTheOrderGivenAndFromPatternFiles) {
    test::TempTree t;
    t.file("S/a.jpg", "a");
    t.file("S/b.png", "b");
    t.file("S/skip/c.jpg", "c");
    // Comment and blank lines are skipped. The bare "*" takes the file's own rule, exclude, so
    // b.png and the skip folder make the 2 excluded.
    t.file("patterns", "# comments and empty lines are left out\n\n- skip/\n+ *.jpg\n*\n");
    const test::Result byFile =
        test::runJoin(t, {"-f", "--exclude-from", (t / "patterns").string(), "-d",
                          t.folder("one").string(), (t / "S").string()});
    EXPECT_EQ(byFile.status, 0) << byFile.err;
    EXPECT_EQ(test::listing(t / "one"), "a.jpg");
    EXPECT_NE(byFile.err.find(" 2 excluded, "), std::string::npos) << byFile.err;
    // With --include *.png ahead of --exclude *.*, b.png is kept and a.jpg is dropped. The folder
    // name "skip" has no dot, so it is walked and c.jpg is dropped there.
    const test::Result inOrder =
        test::runJoin(t, {"-f", "--include", "*.png", "--exclude", "*.*", "-d",
                          t.folder("two").string(), (t / "S").string()});
    EXPECT_EQ(test::listing(t / "two"), "b.png");
    const test::Result missing = test::runJoin(t, {"--exclude-from", (t / "nope").string(), "-d",
                                                   t.folder("three").string(), (t / "S").string()});
    // A pattern file that cannot be read ends the run with status 3.
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("cannot read pattern file"), std::string::npos) << missing.err;
}

// A pattern file is bounded as a list file is, a pipe too, and a rule this filter does not read
// is refused: each said with the file and the reason, before anything is joined.
TEST(Cli, PatternFilesAreBoundedAndRulesNotReadAreRefused) {
    test::TempTree t;
    t.file("S/a.o", "a");
    t.file("nul", std::string("*.o\n\0\n", 6));
    // This single line of 65 KiB is over the 64 KiB line limit.
    t.file("long", "*.o\n" + std::string(65 * 1024, 'x') + "\n");
    t.file("modifier", "*.o\n-! keep\n");
    const std::string fifo = (t / "fifo").string();
    // The named pipe lets a writer feed the file while the run reads it, as a pipe on standard
    // input does.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 70,000,000 bytes is more than 64 MiB, which is 67,108,864 bytes.
    const std::string big = "yes abcdefgh | head -c 70000000";
    struct Case {
        std::string producer; // writes into the pipe
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 3 is used for a pattern file that cannot be read whole. Status 2 is used for a rule
    // that is refused.
    const Case cases[] = {
        {"", {"--exclude-from", "/dev/zero"}, 3, "/dev/zero: not a regular file"},
        {"", {"--exclude-from", (t / "nul").string()}, 3, "nul: line 2 holds a NUL byte"},
        {"", {"--exclude-from", (t / "long").string()}, 3, "a line is longer than 64 KiB"},
        {big + " | ", {"--exclude-from", "-"}, 3, "larger than 64 MiB"},
        {"(timeout 60 sh -c '" + big + " >" + fifo + "' &); ",
         {"--exclude-from", fifo},
         3,
         "fifo: the file is larger than 64 MiB"},
        {"", {"--exclude-from", (t / "modifier").string()}, 2, "line 2: '-! keep': rsync's"},
        {"", {"--exclude", "- "}, 2, "--exclude '- ': a rule needs a pattern"},
        {"", {"--include", ": .rsync-filter"}, 2, "merge rules and rule modifiers"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case joins S into the same folder D.
        args.insert(args.end(), {"-d", t.folder("D").string(), (t / "S").string()});
        const test::Result r =
            test::runShellLine(t, c.producer + test::quoted(TANDREL_JOIN_PATH), args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // D is shared by all cases, so a listing that stays empty shows that no case wrote
        // anything.
        EXPECT_EQ(test::listing(t / "D"), "") << c.says;
    }
}
#endif
