// tandrel-join as a user or a script runs it: exit status, where messages go, and what a kill
// in the middle of a copy leaves behind.

#include "join/FileCopier.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tandrel;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::TempTree;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

#ifdef _WIN32

// The program in the build folder, one level above the tests. The path the build knows it by is
// of no use where Wine or another machine runs the tests.
fs::path joinProgram() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) ==
           self.size())
        self.resize(self.size() * 2);
    self.resize(length);
    return fs::path(self).parent_path().parent_path() / fs::path(TANDREL_JOIN_PATH).filename();
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\""; // no argument of these tests holds a quote
}

// Standard output in text mode ends its lines in CR LF on Windows.
std::string withLineFeeds(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

Result runJoin(const TempTree& t, const std::vector<std::string>& args) {
    std::string command = quoted(joinProgram().string());
    for (const auto& a : args)
        command += " " + quoted(a);
    command += " >" + quoted((t / "out.txt").string()) + " 2>" + quoted((t / "err.txt").string());
    // cmd.exe drops the first and the last quote of the whole line.
    const int status = std::system(("\"" + command + "\"").c_str());
    return {status, withLineFeeds(readFile(t / "out.txt")), withLineFeeds(readFile(t / "err.txt"))};
}

#else

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result runJoin(const TempTree& t, const std::vector<std::string>& args) {
    std::string command = quoted(TANDREL_JOIN_PATH);
    for (const auto& a : args)
        command += " " + quoted(a);
    command += " >" + quoted((t / "out.txt").string()) + " 2>" + quoted((t / "err.txt").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(t / "out.txt"),
            readFile(t / "err.txt")};
}

#endif

// Starts tandrel-join with args, its output thrown away, lets it run for a while and kills it
// the hard way, as a power cut or the task manager would.
void killMidRun(const std::vector<fs::path>& args, std::chrono::milliseconds after) {
#ifdef _WIN32
    std::wstring command = L"\"" + joinProgram().wstring() + L"\"";
    for (const auto& a : args)
        command += L" \"" + a.wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    CloseHandle(nul);
    ASSERT_TRUE(started) << GetLastError();
    std::this_thread::sleep_for(after);
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
#else
    std::vector<std::string> argv{"tandrel-join"};
    for (const auto& a : args)
        argv.push_back(a.native());
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(TANDREL_JOIN_PATH, pointers.data());
        _exit(127);
    }
    setpgid(child, child);
    std::this_thread::sleep_for(after);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
#endif
}

} // namespace

TEST(Cli, UsageHelpAndExitStatus) {
    TempTree t;
    EXPECT_EQ(runJoin(t, {"--help"}).status, 0);
    EXPECT_NE(runJoin(t, {"--help"}).out.find("Usage: tandrel-join"), std::string::npos);
    Result noDest = runJoin(t, {"somewhere"});
    EXPECT_EQ(noDest.status, 2);
    EXPECT_NE(noDest.err.find("Usage:"), std::string::npos);
    EXPECT_EQ(runJoin(t, {"--dest", "x", "--bogus"}).status, 2);

    const std::string dest = t.folder("dest").string();
    EXPECT_EQ(runJoin(t, {"--dest", dest}).out, "No folders added.\n");
    EXPECT_EQ(runJoin(t, {"--dest", dest}).status, 1);
    Result missing = runJoin(t, {"--dest", (t / "nope").string(), "src"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Destination folder does not exists.\n");
}

TEST(Cli, BothModesPrintWhatTheWindowWouldShow) {
    TempTree t;
    t.file("src/a.txt");
    t.file("src/sub/b.txt");
    const std::string dest = t.folder("dest").string();
    Result folders = runJoin(t, {"--dest", dest, (t / "src/").string()});
    EXPECT_EQ(folders.status, 0);
    EXPECT_EQ(folders.out, (t / "src").string() + "\nDone.\n");
    EXPECT_EQ(folders.err,
              "tandrel-join: 2 files copied, 0 replaced, 0 skipped, 0 failed, 2 bytes\n");
    Result flat = runJoin(t, {"--quiet", "--files-only", "--dest", dest, (t / "src").string()});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "Done.\n");
    EXPECT_EQ(flat.err, "") << "--quiet drops the closing count";
    EXPECT_EQ(listing(dest), "a.txt b.txt src/ src/a.txt src/sub/ src/sub/b.txt");

    Result failing = runJoin(t, {"--dest", dest, (t / "gone").string(), (t / "src").string()});
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.err.find("\nin Tandrel7/12/2013.Form1.PushButton2_Click at line 132\n\n"
                               "Please email screenshot of this message to "
                               "support@pelmora.example\n\nfile1:" +
                               (t / "gone").string() + "\nText2: " + dest),
              std::string::npos)
        << failing.err;
    EXPECT_NE(failing.out.find("Done."), std::string::npos);
}

TEST(Cli, ListFilesAddTheirEntriesInPlace) {
    TempTree t;
    t.file("one/a.txt");
    t.file("two/b.txt");
    t.file("three/c.txt");
    const fs::path list =
        t.file("list.txt", (t / "two").string() + "\r\n" + (t / "three").string());
    const std::string dest = t.folder("dest").string();
    Result r =
        runJoin(t, {"--files-only", "--dest", dest, (t / "one").string(), "--list", list.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dest), "a.txt b.txt c.txt");
    Result missing = runJoin(t, {"--dest", dest, "--list", (t / "nope.txt").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "File not found\nNo folders added.\n");
}

TEST(Cli, KilledMidCopyLeavesTheOldOrTheNewTargetNeverAPartOne) {
    TempTree t;
    const std::string fresh(96u << 20, 'N');
    const std::string old(1u << 20, 'o');
    t.file("src/big.bin", fresh);
    const fs::path target = t.folder("dest") / "big.bin";
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
        tandrel::test::writeFile(target, old);
        killMidRun({"--files-only", "--dest", t / "dest", t / "src"},
                   std::chrono::milliseconds(delayMs));
        if (HasFatalFailure())
            return;
        const std::string now = readFile(target);
        EXPECT_TRUE(now == old || now == fresh)
            << "killed after " << delayMs << " ms: " << now.size() << " bytes under the name";
        for (const auto& entry : fs::directory_iterator(t / "dest")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "big.bin" || FileCopier::isTempName(name)) << name;
        }
    }
    // The next run into the folder removes what the killed runs left.
    EXPECT_EQ(
        runJoin(t, {"--files-only", "--dest", (t / "dest").string(), (t / "src").string()}).status,
        0);
    EXPECT_EQ(listing(t / "dest"), "big.bin");
    EXPECT_EQ(readFile(target), fresh);
}

#ifndef _WIN32

// A script's pipe that closes early, a name made to recolour the terminal, a device as a list.
TEST(Cli, BehavesInPipesAndNeverPrintsANameRaw) {
    TempTree t;
    for (const char* name : {"A", "B", "C"})
        t.file(std::string(name) + "/f", name);
    const std::string dest = t.folder("dest").string();
    // Its standard output is a pipe whose reader has gone before the first line.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        const std::string a = (t / "A").string(), b = (t / "B").string(), c = (t / "C").string();
        execl(TANDREL_JOIN_PATH, "tandrel-join", "--dest", dest.c_str(), a.c_str(), b.c_str(),
              c.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int raw = 0;
    waitpid(child, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_EQ(listing(dest), "A/ A/f B/ B/f C/ C/f") << "every join finished";

    const std::string escape = "red\x1b[31m\x07\xff";
    t.file(escape + "/f");
    Result shown = runJoin(t, {"--dest", dest, (t / escape).string()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("red\\x1b[31m\\x07\\xff\nDone."), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);

    Result device = runJoin(t, {"--dest", dest, "--list", "/dev/zero"});
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("/dev/zero: not a regular file"), std::string::npos) << device.err;
}

#endif

// The dry run says what a real run would do, file by file: the survivors it names are the files
// a real run leaves, and it writes nothing.
TEST(Cli, DryRunForetellsTheRealRun) {
    TempTree t;
    t.file("A/report.txt", "A");
    t.file("A/sub/report.txt", "A/sub");
    t.file("A/~lock.tmp", "skip me");
    t.file("B/report.txt", "B");
    t.file("B/only.txt", "only");
    t.file("B/a name, with spaces.txt", "spaces");
    const std::string dest = t.folder("dest").string();
    t.file("dest/only.txt", "old");
    const std::string a = (t / "A").string(), b = (t / "B").string();

    Result dry = runJoin(t, {"--files-only", "--dry-run", "--dest", dest, a, b});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(readFile(t / "dest/only.txt"), "old") << "a dry run writes nothing";
    EXPECT_EQ(listing(dest), "only.txt");
    const fs::path target = fs::path(dest) / "report.txt";
    // A path below t in the system's separators, as tandrel-join prints it.
    const auto in = [&](const char* relative) { return (t / relative).make_preferred().string(); };
    const auto has = [&](const std::string& line) {
        return dry.out.find(line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has("copy " + in("A/report.txt") + " -> " + target.string())) << dry.out;
    EXPECT_TRUE(has("skip " + in("A/~lock.tmp"))) << dry.out;
    EXPECT_TRUE(has("collide " + in("A/sub/report.txt") + " -> " + target.string() + " (replaces " +
                    in("A/report.txt") + " from this run)"))
        << dry.out;
    EXPECT_TRUE(has("collide " + in("B/report.txt") + " -> " + target.string() + " (replaces " +
                    in("A/sub/report.txt") + " from this run)"));
    EXPECT_TRUE(
        has("replace " + in("B/only.txt") + " -> " + (fs::path(dest) / "only.txt").string()));
    EXPECT_TRUE(has("dry run: 2 to copy, 1 to replace, 1 skipped, 2 colliding")) << dry.out;

    // The real run leaves what the dry run said would stay.
    Result real = runJoin(t, {"--files-only", "--dest", dest, a, b});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(readFile(target), "B");
    EXPECT_EQ(readFile(fs::path(dest) / "only.txt"), "only");
    EXPECT_EQ(listing(dest), "a name, with spaces.txt only.txt report.txt");
    EXPECT_EQ(real.err,
              "tandrel-join: 2 files copied, 3 replaced, 1 skipped, 0 failed, 17 bytes; "
              "2 files replaced one copied earlier in this run (--dry-run shows which)\n");

    // Folders mode: a dry run makes no folder, and names each file's target.
    Result folders = runJoin(t, {"--dry-run", "--dest", dest, a});
    EXPECT_EQ(folders.status, 0);
    EXPECT_TRUE(folders.out.find("copy " + in("A/sub/report.txt") + " -> " +
                                 (fs::path(dest) / "A/sub/report.txt").make_preferred().string() +
                                 "\n") != std::string::npos)
        << folders.out;
    EXPECT_FALSE(fs::exists(fs::path(dest) / "A"));
}
