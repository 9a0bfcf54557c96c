// The --include and --exclude rules against rsync itself: for every set of rules, what a join in
// folders mode copies of a varied tree is exactly what "rsync -a RULES SRC/ DEST/" copies (as its
// dry run lists it), and files-only mode takes the same files. rsync must be installed (build.sh
// installs it); without it the test fails.

#include "join/command/JoinEngine.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// posix_spawnp takes the environment explicitly; passing environ lets rsync find its way through
// this process's PATH.
extern char** environ;

using namespace tandrel;

namespace {

struct Rule {
    // True for an --include rule, false for an --exclude rule.
    bool include;
    std::string pattern;
};
using Rules = std::vector<Rule>;

// Names users meet and names that look like patterns: "[", "*", "?", "\", spaces, either case,
// dot files, folders named like files, and depth.
const char* const kTree[] = {"a.txt",
                             "b.TXT",
                             "Upper.c",
                             "lower.c",
                             ".hidden",
                             ".cache/x.bin",
                             "x.pyc",
                             "sub/x.pyc",
                             "node_modules/pkg/index.js",
                             "web/node_modules/lib/a.js",
                             "web/logo.jpg",
                             "web/index.html",
                             "with space.txt",
                             "[weird].txt",
                             "star*name",
                             "q?mark",
                             "back\\slash",
                             "docs/b.txt",
                             "docs/deeper/a.txt",
                             "other/docs/a.txt",
                             "src/x.c",
                             "src/a/x.c",
                             "src/a/b/x.c",
                             "src/build/out.o",
                             "build/main.o",
                             "deep/1/2/3/4/f.c",
                             "b.txt/inner.txt",
                             "x.c/x.c",
                             "__pycache__/m.pyc",
                             "lib/__pycache__/n.pyc",
                             "a/b/c/a/b/c.txt",
                             "Photos/2020/IMG_0001.JPG",
                             "Photos/2020/img_0002.jpg",
                             "Photos/trip.jpg",
                             "-p",
                             "- foo",
                             "foo/bar.c",
                             "foo/baz.c",
                             "foo.bak",
                             "CamelCase/Dir/File.Txt",
                             "keep/deep/keep/k.txt",
                             "dir_name/x",
                             "x/y/z",
                             "x/z"};
// rsync -a lists empty folders as well, so the mirrored join must create them for the sets to
// match.
const char* const kEmptyFolders[] = {"empty", "src/empty", "node_modules/.bin"};

void makeTree(test::TempTree& t) {
    // Each file's content is its own path, so the contents differ from file to file.
    for (const char* path : kTree)
        t.file(fs::path("S") / path, path);
    for (const char* path : kEmptyFolders)
        t.folder(fs::path("S") / path);
}

// The relative paths below root, folders with "/" after them.
std::set<std::string> contents(const fs::path& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        // The trailing "/" on folders matches how rsync's %n prints them, so the two sets compare
        // directly.
        out.insert(it->is_directory() ? relative + "/" : relative);
    }
    return out;
}

// Starts a program, its output into output if named; -1 if it could not be.
pid_t start(const std::vector<std::string>& args, const fs::path& output = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects the child's standard output (descriptor 1) into the file, truncating it first.
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0], so a bare "rsync" is enough.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    // Yields -1 for a failed start (pid -1), a failed wait, or a child killed by a signal, so
    // every failure differs from exit code 0.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                           : -1;
}

// What rsync would copy of the source under rules, a path a line into list ("./" first, folders
// with "/" after them): started. None of the names it meets holds a line end or a character it
// would escape.
pid_t startRsync(const test::TempTree& t, const Rules& rules, const fs::path& list) {
    // -n makes a dry run that writes nothing, and %n prints each name rsync would transfer, one
    // per line.
    std::vector<std::string> args{"rsync", "-a", "-n", "--out-format=%n"};
    for (const Rule& r : rules)
        args.push_back((r.include ? "--include=" : "--exclude=") + r.pattern);
    // The trailing "/" makes rsync take the contents of S, not the folder S itself.
    args.push_back((t / "S").string() + "/");
    // The destination does not exist, so rsync lists every entry the rules let through as new.
    args.push_back((t / "nowhere").string() + "/");
    return start(args, list);
}

std::set<std::string> listed(const fs::path& list) {
    std::set<std::string> out;
    std::istringstream lines(test::readFile(list));
    for (std::string line; std::getline(lines, line);)
        if (line != "./")
            out.insert(line);
    return out;
}

std::set<std::string> byJoin(const test::TempTree& t, const Rules& rules, const fs::path& dest) {
    JoinRequest request;
    request.entries = {t / "S"};
    request.destination = dest;
    // The mirror layout recreates S inside the destination, which is why the result is read from
    // dest / "S".
    request.layout = JoinRequest::Layout::Mirror;
    for (const Rule& r : rules)
        EXPECT_EQ(request.filter.add(
                      r.include ? NameFilter::Rule::Include : NameFilter::Rule::Exclude, r.pattern),
                  "");
    test::RecordedEvents recorded;
    request.events = &recorded;
    JoinEngine(request).run();
    return contents(dest / "S");
}

// The files a dry run in files-only mode (hidden folders entered) would copy, by their paths
// below the source: the same patterns, against the same paths.
std::set<std::string> filesOnly(test::TempTree& t, const Rules& rules) {
    JoinRequest request;
    request.entries = {t / "S"};
    request.destination = t.folder("flat");
    request.layout = JoinRequest::Layout::Flat;
    // Dot folders such as .cache are entered, as rsync enters them.
    request.hidden = HiddenFolders::Enter;
    // A dry run copies nothing; the plan comes back only as Planned events.
    request.run = RunKind::Dry;
    for (const Rule& r : rules)
        request.filter.add(r.include ? NameFilter::Rule::Include : NameFilter::Rule::Exclude,
                           r.pattern);
    test::RecordedEvents recorded;
    request.events = &recorded;
    JoinEngine(request).run();
    std::set<std::string> out;
    for (const JoinEvent& e : recorded.of(JoinEvent::Type::Planned))
        if (e.file.action == PlannedCopy::Action::Copy ||
            e.file.action == PlannedCopy::Action::Collide)
            out.insert(e.file.source.lexically_relative(t / "S").string());
    return out;
}

// Files-only mode creates no folders, so only rsync's file entries are compared with it.
std::set<std::string> filesOf(const std::set<std::string>& contents) {
    std::set<std::string> out;
    for (const std::string& path : contents)
        if (path.back() != '/')
            out.insert(path);
    return out;
}

// The rules users reach for, the ones rsync(1) shows, and the corners of its reading.
std::vector<Rules> chosenSets() {
    return {
        {{false, "docs/*.txt"}},
        {{false, "**/node_modules"}, {false, "**/*.pyc"}},
        {{true, "/src/"}, {true, "/src/**"}, {false, "*"}},
        {{false, "src/**/x.c"}},
        {{false, "**/build"}},
        {{false, "\\[weird\\].txt"}},
        {{false, "[[:upper:]]*"}},
        {{true, "deep/***"}, {false, "*"}},
        {{false, "node_modules/"}, {false, "__pycache__/"}, {false, ".cache/"}},
        {{true, "*/"}, {true, "*.jpg"}, {false, "*"}},
        {{true, "/src/***"}, {false, "*"}},
        {{true, "*.c"}, {false, "*"}},
        {{true, "*/"}, {true, "*.c"}, {false, "*"}},
        {{false, "*.o"}},
        {{false, "/foo"}},
        {{false, "foo/"}},
        {{false, "foo/*/bar"}},
        {{false, "/foo/**/bar"}},
        {{true, "foo/"}, {true, "foo/bar.c"}, {false, "*"}},
        {{true, "file.txt"}, {false, "*"}},
        {{false, "x.c"}},
        {{false, "x.c/"}},
        {{false, "b.txt"}},
        {{false, "*.txt"}, {true, "*"}},
        {{false, "a/b"}},
        {{false, "/a/b"}},
        {{false, "b/c"}},
        {{false, "keep/*"}},
        {{false, "/keep/*/keep"}},
        {{false, "star*name"}},
        {{false, "star\\*name"}},
        {{false, "q\\?mark"}},
        {{false, "back\\slash"}},
        {{false, "back\\\\slash*"}},
        {{false, "with space.txt"}},
        {{false, "with*"}},
        {{false, "[a-c]*"}},
        {{false, "[!a-c]*"}},
        {{false, "[^a-c]*"}},
        {{false, "[]a]*"}},
        {{false, "[a-"}},
        {{false, "[[:alpha:]]"}},
        {{false, "[[:digit:]]*"}},
        {{false, "[[:punct:]]*"}},
        {{false, "[[:nope:]]*"}},
        {{false, ".*"}},
        {{false, "?"}},
        {{false, "??"}},
        {{false, "*/"}},
        {{false, "*"}},
        {{false, "**"}},
        {{false, "***"}},
        {{false, "/**"}},
        {{false, "/*/"}},
        {{false, "**/"}},
        {{false, "*/**/"}},
        {{false, "a**"}},
        {{false, "**.c"}},
        {{false, "**/x.c"}},
        {{false, "**/x.c/"}},
        {{false, "x.c/***"}},
        {{false, "/x.c/***"}},
        {{false, "b/***"}},
        {{false, "src/***/x.c"}},
        {{false, "deep/**/*.c"}},
        {{false, "deep/**"}},
        {{false, "Photos/**/*.JPG"}},
        {{false, "**/2020/*"}},
        {{false, "/"}},
        {{false, ""}},
        {{false, "- foo"}},
        {{true, "- *.c"}},
        {{false, "+ *.c"}, {false, "*.c"}},
        {{false, "web/"}, {false, "!"}, {false, "*.js"}},
        {{false, "foo.bak "}},
        {{false, "dir_name/***"}},
        {{true, "/web/"}, {true, "/web/index.html"}, {false, "/web/*"}},
        {{false, "/x/y/z"}},
        {{false, "x/y/"}},
        {{false, "[xy]/[yz]"}},
    };
}

// Random mixes of the forms above, the same on every run.
std::vector<Rules> generatedSets(std::uint32_t seed, int count) {
    // A fixed seed gives the same sets on every run, so a failure can be reproduced.
    std::mt19937 random(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const char* const names[] = {
        "a",   "b",    "c",   "x",     "src",          "docs",        "deep",   "foo",
        "web", "keep", "x.c", "b.txt", "node_modules", "__pycache__", "Photos", "2020"};
    const char* const globs[] = {
        "*",     "**", "?",      "*.c", "*.txt", "*.jp?", "[a-d]*", "[!a-d]*", "[[:upper:]]*",
        "[^.]*", ".*", "*[._]*", "?*",  "**.c",  "\\[*",  "*\\**"};
    const auto part = [&] {
        return random() % 2 ? std::string(names[pick(std::size(names))])
                            : std::string(globs[pick(std::size(globs))]);
    };
    std::vector<Rules> sets;
    for (int i = 0; i < count; ++i) {
        Rules rules;
        // One to three rules per set.
        const size_t many = 1 + pick(3);
        for (size_t r = 0; r < many; ++r) {
            // One pattern in five is anchored at the root with a leading "/".
            std::string pattern = random() % 5 == 0 ? "/" : "";
            const size_t parts = 1 + pick(3);
            for (size_t k = 0; k < parts; ++k)
                pattern += (k ? "/" : "") + part();
            const unsigned end = random() % 10;
            pattern += end < 2 ? "/" : end == 2 ? "/***" : "";
            // Roughly one rule in three is an include.
            rules.push_back({random() % 3 == 0, pattern});
        }
        if (random() % 3 == 0) { // a list of what to keep
            if (random() % 2)
                rules.push_back({true, "*/"});
            rules.push_back({false, "*"});
        }
        sets.push_back(rules);
    }
    return sets;
}

std::string said(const Rules& rules) {
    std::string text;
    for (const Rule& r : rules)
        text += (r.include ? " --include '" : " --exclude '") + r.pattern + "'";
    return text;
}

} // namespace

// rsync runs a few sets at a time while the joins run.
TEST(FilterRsync, EverySetOfRulesLeavesInWhatRsyncLeavesIn) {
    // rsync --list-only on /dev/null exits 0 exactly when a working rsync can be started.
    ASSERT_EQ(waitFor(start({"rsync", "--list-only", "/dev/null"})), 0)
        << "rsync is needed to check the rules against it";
    test::TempTree t;
    makeTree(t);
    std::vector<Rules> sets = chosenSets();
    // The 40 generated sets are appended after the chosen ones.
    for (Rules& generated : generatedSets(20261209, 40))
        sets.push_back(std::move(generated));
    int differing = 0;
    // Six rsync children run at a time, while the joins of the same batch run here.
    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < sets.size(); first += kAtOnce) {
        const size_t end = std::min(sets.size(), first + kAtOnce);
        const auto folder = [&](const char* kind, size_t i) {
            // "r" plus the index names rsync's listing file, and "j" plus the index names the
            // join's destination.
            return t / (kind + std::to_string(i));
        };
        std::vector<pid_t> rsyncs;
        // All the batch's rsyncs start first, so they work while the joins run one by one below.
        for (size_t i = first; i < end; ++i)
            rsyncs.push_back(startRsync(t, sets[i], folder("r", i)));
        for (size_t i = first; i < end; ++i) {
            const std::set<std::string> joined = byJoin(t, sets[i], t.folder(folder("j", i)));
            // rsyncs holds only this batch, so it is indexed from first.
            EXPECT_EQ(waitFor(rsyncs[i - first]), 0) << said(sets[i]);
            const std::set<std::string> expected = listed(folder("r", i));
            // The bool adds 1 for each differing set, giving a total for the summary below.
            differing += expected != joined;
            EXPECT_EQ(joined, expected) << "set " << i << ":" << said(sets[i]);
            EXPECT_EQ(filesOnly(t, sets[i]), filesOf(expected))
                << "files-only mode, set " << i << ":" << said(sets[i]);
            // Each join's output is removed once compared, so the tree does not grow across more
            // than a hundred sets.
            fs::remove_all(folder("j", i));
        }
    }
    EXPECT_EQ(differing, 0) << "of " << sets.size() << " sets";
}

#endif
