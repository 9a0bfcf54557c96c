// tandrel-join as people used to cp, rsync and find drive it from scripts: lists written by
// find, pipes, GNU-style options, messages in their place, counts and every exit status.

#include "cli/CommandLine.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace tandrel;
namespace fs = std::filesystem;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::Result;
using tandrel::test::runJoin;
using tandrel::test::TempTree;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Two sources, A and B, one file each, and an empty destination.
struct TwoSources {
    TempTree t;
    std::string dest = t.folder("dest").string();
    TwoSources() {
        t.file("src/A/a.txt", "a");
        t.file("src/B/b.txt", "b");
    }
};

} // namespace

#ifndef _WIN32

TEST(CliScripts, AListWrittenByFindEndsItsLastLineWithItsLastLineEnd) {
    TwoSources s;
    const std::string list = (s.t / "list.txt").string();
    ASSERT_EQ(std::system(("find " + test::quoted((s.t / "src").string()) +
                           " -mindepth 1 -type d > " + test::quoted(list))
                              .c_str()),
              0);
    ASSERT_EQ(readFile(list).back(), '\n');
    Result r = runJoin(s.t, {"--dest", s.dest, "--list", list});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "empty")) << r.err;
    EXPECT_EQ(listing(s.dest), "A/ A/a.txt B/ B/b.txt");
}

TEST(CliScripts, ListsComeThroughPipesFromFindAndFindPrint0) {
    TwoSources s;
    s.t.file("src/new\nline/c.txt", "c"); // only NUL-ended names carry it
    const std::string find =
        "find " + test::quoted((s.t / "src").string()) + " -mindepth 1 -type d";
    Result lines = test::runPiped(s.t, find + " -name '[AB]'", {"-d", s.dest, "--list", "-"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(listing(s.dest), "A/ A/a.txt B/ B/b.txt");
    Result nul = test::runPiped(s.t, find + " -print0", {"-f", "-d", s.dest, "--list0=-"});
    EXPECT_EQ(nul.status, 0) << nul.err;
    EXPECT_EQ(listing(s.dest), "A/ A/a.txt B/ B/b.txt a.txt b.txt c.txt");
}

// A name that ends in a quote is what cmd.exe makes of "C:\out dir\": say what was received.
TEST(CliScripts, AMissingDestinationIsNamedWithTheTrailingQuoteHint) {
    TwoSources s;
    const std::string received = (s.t / "out dir\"").string();
    Result r = runJoin(s.t, {"--dest", received, (s.t / "src/A").string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(
        contains(r.err, "tandrel-join: Destination folder does not exist: '" + received + "'\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "ends in a quote")) << r.err;

    // With more arguments after it, cmd.exe hands them on inside the same one.
    const std::string swallowed = (s.t / "out dir\" C:\\t\\src").string();
    r = runJoin(s.t, {"--dest", swallowed});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "holds a quote and what followed it")) << r.err;

    // cmd.exe's "C:\t\src\A\" -d "C:\out dir": the -d is swallowed too, so no destination is
    // given; the hint comes before the usage error it explains.
    r = runJoin(s.t, {(s.t / "src/A").string() + "\" -d C:\\out dir"});
    EXPECT_EQ(r.status, 2);
    const size_t hint = r.err.find("holds a quote and what followed it");
    ASSERT_NE(hint, std::string::npos) << r.err;
    EXPECT_LT(hint, r.err.find("no destination folder")) << r.err;
}

// Failures in folders mode count as in files-only mode: as many as the lines that list them.
TEST(CliScripts, TheClosingCountGivesHumanSizesAndEveryFailureListed) {
    TempTree t;
    t.file("src/S/big.bin", std::string(1536, 'x'));
    for (const char* fifo : {"src/S/fifo1", "src/S/fifo2"})
        ASSERT_EQ(mkfifo((t / fifo).c_str(), 0600), 0);
    const std::string dest = t.folder("dest").string();
    for (const char* mode : {"--verbose", "--files-only"}) {
        Result r = runJoin(t, {mode, "-d", dest, (t / "src/S").string()});
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_TRUE(contains(r.err, " 0 skipped, 2 failed, 1.5 KiB\n")) << mode << r.err;
        EXPECT_EQ(count(r.err, "tandrel-join:   "), 2u) << mode << r.err;
        EXPECT_TRUE(contains(r.err, "fifo2: not a regular file\n")) << mode << r.err;
    }
}

TEST(CliScripts, AProgressLineOnATerminalOnly) {
    TempTree t;
    t.file("src/S/one.bin", std::string(1 << 20, 'x'));
    const std::string command = test::quoted(TANDREL_JOIN_PATH) + " -d " +
                                test::quoted(t.folder("dest").string()) + " " +
                                test::quoted((t / "src/S").string());
    // script(1) gives the program a terminal for its output.
    ASSERT_EQ(std::system(("script -qfec " + test::quoted(command) + " " +
                           test::quoted((t / "typescript").string()) + " >/dev/null")
                              .c_str()),
              0);
    const std::string shown = readFile(t / "typescript");
    EXPECT_TRUE(contains(shown, "\r\x1b[K")) << shown;
    EXPECT_TRUE(contains(shown, " files, ")) << shown;
    EXPECT_TRUE(contains(shown, " left")) << shown;
    Result piped = runJoin(t, {"-d", (t / "dest").string(), (t / "src/S").string()});
    EXPECT_FALSE(contains(piped.err, "\r")) << "no progress line where no terminal is";
}

TEST(CliScripts, CtrlCEndsTheRunWith130) {
    TempTree t;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string dest = t.folder("dest").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[1]);
        if (!std::freopen("/dev/null", "w", stderr))
            _exit(126);
        execl(TANDREL_JOIN_PATH, "tandrel-join", "-d", dest.c_str(), "--list", "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    // The list never ends: the program waits for it until it is interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGINT);
    int raw = 0;
    waitpid(child, &raw, 0);
    close(input[1]);
    EXPECT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), 130);

    // In the middle of a copy: the counts so far come before "interrupted".
    t.file("src/S/big.bin", std::string(96u << 20, 'x'));
    const std::string err = (t / "err.txt").string();
    const pid_t copying = fork();
    ASSERT_GE(copying, 0);
    if (copying == 0) {
        if (!std::freopen(err.c_str(), "w", stderr))
            _exit(126);
        execl(TANDREL_JOIN_PATH, "tandrel-join", "-d", dest.c_str(), (t / "src/S").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool ended = false; // the folder made is the copy under way
    while (!(ended = waitpid(copying, &raw, WNOHANG) == copying) && !fs::exists(t / "dest/S"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(ended) << "the run ended before it was seen under way";
    kill(copying, SIGINT);
    waitpid(copying, &raw, 0);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 130);
    const std::string said = readFile(err);
    const size_t counts = said.find("tandrel-join: so far: ");
    EXPECT_NE(counts, std::string::npos) << said;
    EXPECT_NE(said.find(" copied, ", counts), std::string::npos) << said;
    EXPECT_LT(counts, said.find("tandrel-join: interrupted\n")) << said;
}

#endif

TEST(CliScripts, VersionNamesTheProgramItsVersionAndLicence) {
    TempTree t;
    Result r = runJoin(t, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("tandrel-join (Tandrel) " TANDREL_VERSION "\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.out, "Licence: MIT")) << r.out;
}

TEST(CliScripts, OptionsAsGnuToolsTakeThem) {
    TwoSources s;
    const std::string a = (s.t / "src/A").string();
    // Bundled short options, a value glued to its short option, --opt=value.
    Result bundled = runJoin(s.t, {"-nqf", "-d" + s.dest, a});
    EXPECT_EQ(bundled.status, 0) << bundled.err;
    EXPECT_EQ(bundled.out + bundled.err, "") << "quiet: nothing but errors, in a dry run too";
    Result glued = runJoin(s.t, {"-nz", "--dest=" + s.dest, "--", a});
    EXPECT_EQ(glued.status, 0) << glued.err;
    EXPECT_EQ(count(glued.out, std::string(1, '\0')), 3u) << "action, source, target";
    EXPECT_EQ(listing(s.dest), "") << "a dry run copies nothing";
    Result verbose = runJoin(s.t, {"-v", "-d", s.dest, a});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_TRUE(contains(verbose.out, " -> ")) << verbose.out;
    EXPECT_EQ(listing(s.dest), "A/ A/a.txt");
}

// In the program's own words, as GNU tools say them: never the parser's.
TEST(CliScripts, AUsageErrorIsOneLineAndAHintWithStatus2) {
    TempTree t;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-d", "x", "--bogus"}, "unrecognized option '--bogus'"},
        {{"-d", "x", "-nk"}, "invalid option -- 'k'"},
        {{"-d"}, "option '-d' needs a folder"},
        {{"x", "--dest"}, "option '--dest' needs a folder"},
        {{"-d", "x", "--list"}, "option '--list' needs a file"},
        {{"-d", "a", "-d", "b", "x"}, "one destination folder only: --dest was given 2 times"},
        {{"-q", "-v", "-d", "x"}, "--quiet and --verbose cannot be given together"},
        {{"--dry-run=3", "-d", "x"}, "option '--dry-run' takes no value"},
    };
    for (const auto& [args, words] : cases) {
        Result r = runJoin(t, args);
        EXPECT_EQ(r.status, 2) << words;
        EXPECT_EQ(r.err, "tandrel-join: " + words + "\nTry 'tandrel-join --help'.\n");
    }
    // What is no usage error stays none: bundles, a value joined to its option, "--" and "-".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-nqd", t.folder("d1").string(), t.folder("s1").string()},
          {"-nq", "--dest=" + t.folder("d2").string(), "--", t.folder("s2").string()},
          {"-nqd" + t.folder("d3").string(), t.folder("s3").string()}}) {
        const Result r = runJoin(t, args);
        EXPECT_EQ(r.status, 0) << args.front() << ": " << r.err;
    }
    Result help = runJoin(t, {"-h"});
    EXPECT_TRUE(contains(help.out, "Exit status:")) << help.out;
    EXPECT_TRUE(contains(help.out, "130")) << help.out;
}

// "--dest=$DEST" with DEST empty: every option that takes a value, in every form, says so and
// never takes the next argument (a source) for its value.
TEST(CliScripts, AnEmptyOptionValueIsAUsageErrorNamingTheOption) {
    TwoSources s;
    const std::string a = (s.t / "src/A").string(), b = (s.t / "src/B").string();
    const std::vector<std::string> options = cli::optionsTakingValues();
    ASSERT_TRUE(std::find(options.begin(), options.end(), "-d") != options.end());
    ASSERT_TRUE(std::find(options.begin(), options.end(), "--exclude") != options.end());
    for (const std::string& option : options) {
        std::vector<std::vector<std::string>> forms = {{option, "", a, b}};
        if (option.rfind("--", 0) == 0)
            forms.push_back({option + "=", a, b});
        else
            forms.push_back({"-n" + option.substr(1), "", a, b}); // at the end of a bundle
        for (const std::vector<std::string>& args : forms) {
            const Result r = runJoin(s.t, args);
            EXPECT_EQ(r.status, 2) << args.front() << ": " << r.err;
            EXPECT_EQ(r.err.rfind("tandrel-join: option '" + option + "' needs ", 0), 0u)
                << args.front() << ": " << r.err;
            EXPECT_TRUE(contains(r.err, ", not an empty value\n")) << args.front() << ": " << r.err;
        }
    }
    EXPECT_EQ(listing((s.t / "src").string()), "A/ A/a.txt B/ B/b.txt") << "no source written";
}

TEST(CliScripts, QuietPrintsOnlyErrors) {
    TwoSources s;
    Result clean = runJoin(s.t, {"--quiet", "-d", s.dest, (s.t / "src/A").string()});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out + clean.err, "");
    Result failing = runJoin(s.t, {"--quiet", "-d", s.dest, (s.t / "gone").string()});
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out, "");
    EXPECT_TRUE(contains(failing.err, "tandrel-join: ")) << failing.err;
    EXPECT_FALSE(contains(failing.err, "Done.")) << failing.err;
}

// Names outside ASCII come out as UTF-8 when the output is a file, on Windows too (where a
// console would get them through WriteConsoleW).
TEST(CliScripts, NamesOutsideAsciiReachAFileAsUtf8) {
    TempTree t;
    const std::string names[] = {"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x93\x81"};
    std::string list;
    for (const std::string& name : names) {
        t.file(fs::u8path("src/" + name + "/f.txt"), name);
        list += (t.root() / fs::u8path("src/" + name)).make_preferred().u8string() + "\n";
    }
    const std::string dest = t.folder("dest").string();
    Result r = runJoin(t, {"-n", "-z", "-d", dest, "--list", t.file("list.txt", list).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& name : names) {
        const std::string source =
            (t.root() / fs::u8path("src/" + name + "/f.txt")).make_preferred().u8string();
        EXPECT_TRUE(contains(r.out, std::string(1, '\0') + source + '\0')) << name << "\n" << r.out;
    }
}

#ifndef _WIN32
// A list read from a pipe, as rsync --files-from users pass one: <(find ...) or a FIFO.
TEST(CliScripts, AListMayComeThroughAPipe) {
    TempTree t;
    t.file("src/A/a.txt", "a");
    t.file("src/B/b.txt", "b");
    const std::string fifo = (t / "folders.fifo").string();
    const std::string dest = t.folder("dest").string();
    const Result r = test::runShellLine(
        t,
        "mkfifo " + test::quoted(fifo) + " && (printf '%s\\n' " +
            test::quoted((t / "src/A").string()) + " " + test::quoted((t / "src/B").string()) +
            " >" + test::quoted(fifo) + " &) && " + test::quoted(TANDREL_JOIN_PATH),
        {"-q", "-d", dest, "--list", fifo});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dest), "A/ A/a.txt B/ B/b.txt");
}
#endif
