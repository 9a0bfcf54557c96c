// tandrel-join as a user or a script runs it: exit status, where messages go, and what a kill
// in the middle of a copy leaves behind.

#include "cli/JoinSummary.h"
#include "join/copy/CopyFailures.h"
#include "join/copy/FileCopier.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/SlowShareMount.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tandrel;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::Result;
using tandrel::test::runJoin;
using tandrel::test::TempTree;

namespace {

// The moment a kill waits for: true once the run has got that far, asked every millisecond with
// the bytes the run has written so far, as the system counts them.
using Moment = std::function<bool(std::uint64_t written)>;

Moment once(std::uint64_t bytes) {
    return [bytes](std::uint64_t written) { return written >= bytes; };
}

#ifdef _WIN32
std::uint64_t bytesWritten(HANDLE process) {
    IO_COUNTERS io{};
    return GetProcessIoCounters(process, &io) ? io.WriteTransferCount : 0;
}
#else
std::uint64_t bytesWritten(pid_t process) {
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::uint64_t written = 0;
    for (std::string field; io >> field;)
        if (field == "wchar:" && io >> written)
            break;
    return written;
}
#endif

// Starts tandrel-join with args, its output thrown away, waits for the moment and kills it the
// hard way, as a power cut or the task manager would. False when the run ended before it.
bool killMidRun(const std::vector<fs::path>& args, const Moment& moment) {
#ifdef _WIN32
    std::wstring command = L"\"" + test::joinProgram().wstring() + L"\"";
    for (const auto& a : args)
        command += L" \"" + a.wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    [&] { ASSERT_NE(nul, INVALID_HANDLE_VALUE); }();
    if (nul == INVALID_HANDLE_VALUE)
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    CloseHandle(nul);
    [&] { ASSERT_TRUE(started) << GetLastError(); }();
    if (!started)
        return false;
    bool ended = false;
    while (!(ended = WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0) &&
           !moment(bytesWritten(child.hProcess)))
        Sleep(1);
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return !ended;
#else
    std::vector<std::string> argv{"tandrel-join"};
    for (const auto& a : args)
        argv.push_back(a.native());
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    [&] { ASSERT_GE(child, 0); }();
    if (child < 0)
        return false;
    if (child == 0) {
        setpgid(0, 0);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(TANDREL_JOIN_PATH, pointers.data());
        _exit(127);
    }
    setpgid(child, child);
    bool ended = false;
    while (!(ended = waitpid(child, nullptr, WNOHANG) == child) && !moment(bytesWritten(child)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended)
        return false;
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    return true;
#endif
}

} // namespace

TEST(Cli, UsageHelpAndExitStatus) {
    TempTree t;
    EXPECT_EQ(runJoin(t, {"--help"}).status, 0);
    EXPECT_NE(runJoin(t, {"--help"}).out.find("Usage: tandrel-join"), std::string::npos);
    Result noDest = runJoin(t, {"somewhere"});
    EXPECT_EQ(noDest.status, 2);
    EXPECT_EQ(noDest.err, "tandrel-join: no destination folder: give one with --dest DIR\n"
                          "Try 'tandrel-join --help'.\n");
    EXPECT_EQ(runJoin(t, {"--dest", "x", "--bogus"}).status, 2);

    const std::string dest = t.folder("dest").string();
    Result none = runJoin(t, {"--dest", dest});
    EXPECT_EQ(none.status, 3) << "nothing could start";
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tandrel-join: no source folders: name them as arguments or in a list "
                        "file (--list)\n");
    // Named as received, a final separator and all.
    const std::string nope = (t / "nope").string();
    for (const std::string& given : {nope, nope + "/"}) {
        Result missing = runJoin(t, {"--dest", given, "src"});
        EXPECT_EQ(missing.status, 3);
        EXPECT_EQ(missing.err,
                  "tandrel-join: Destination folder does not exist: '" + given + "'\n");
    }
}

TEST(Cli, BothModesPrintWhatTheWindowWouldShow) {
    TempTree t;
    t.file("src/a.txt");
    t.file("src/sub/b.txt");
    const std::string dest = t.folder("dest").string();
    Result folders = runJoin(t, {"--dest", dest, (t / "src/").string()});
    EXPECT_EQ(folders.status, 0);
    EXPECT_EQ(folders.out, "") << "standard output is for records only";
    EXPECT_EQ(folders.err, (t / "src").string() +
                               "\nDone.\ntandrel-join: 2 files copied, 0 replaced, 0 skipped, 0 "
                               "failed, 2 bytes\n");
    Result flat = runJoin(t, {"--quiet", "--files-only", "--dest", dest, (t / "src").string()});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "");
    EXPECT_EQ(flat.err, "") << "--quiet prints nothing but errors";
    EXPECT_EQ(listing(dest), "a.txt b.txt src/ src/a.txt src/sub/ src/sub/b.txt");

    Result failing = runJoin(t, {"--dest", dest, (t / "gone").string(), (t / "src").string()});
    EXPECT_EQ(failing.status, 1);
    // A missing source is said alike in both modes.
    const std::string missing =
        "tandrel-join:   " + (t / "gone").string() + ": source folder not found\n";
    EXPECT_NE(failing.err.find(missing), std::string::npos) << failing.err;
    const Result flatFailing =
        runJoin(t, {"-f", "--dest", dest, (t / "gone").string(), (t / "src").string()});
    EXPECT_NE(flatFailing.err.find(missing), std::string::npos) << flatFailing.err;
    EXPECT_NE(flatFailing.err.find(", 1 failed, "), std::string::npos) << flatFailing.err;
    EXPECT_EQ(failing.err.find("PushButton2_Click"), std::string::npos)
        << "where in the window's code a step failed means nothing here";
    EXPECT_NE(failing.err.find("Done.\n"), std::string::npos);
    EXPECT_NE(failing.err.find(", 1 failed, "), std::string::npos) << failing.err;
}

#ifndef _WIN32
// The closing line counts the failures as the reports list them, in folders mode too: files that
// failed for their own reasons and files that their folder could not take.
TEST(Cli, ClosingLineCountsTheFailuresListed) {
    TempTree t;
    t.file("src/S/a.txt");
    t.file("src/S/sub/b.txt");
    t.file("src/S/sub/c.txt");
    fs::create_symlink(t / "nowhere", t / "src/S/broken");
    fs::permissions(t.root(), fs::perms::all);
    for (const char* open : {"dest", "dest/S"})
        fs::permissions(t.folder(open), fs::perms::all);
    fs::permissions(t.folder("dest/S/sub"), fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
    const std::string failed = test::asOrdinaryUser([&]() -> std::string {
        const Result run = runJoin(t, {"--dest", (t / "dest").string(), (t / "src/S").string()});
        size_t listed = 0;
        for (size_t at = 0; (at = run.err.find("\ntandrel-join:   ", at)) != std::string::npos;
             ++at)
            ++listed;
        if (listed != 3 ||
            run.err.find("tandrel-join: 3 files could not be copied; ") == std::string::npos ||
            run.err.find("tandrel-join: 1 file copied, 0 replaced, 0 skipped, 3 failed, ") ==
                std::string::npos)
            return "not 3 files, 3 lines and 3 failed: " + run.err;
        return {};
    });
    EXPECT_EQ(failed, "");
}
#endif

#ifndef _WIN32
// What a look tells without opening anything, a dry run foretells: a link that leads nowhere, a
// file the user may not read, a folder the user may not enter (in the source or at the target), a
// FIFO, and a folder or FIFO where a file's copy would go. It fails those files as the run fails
// them, in the same words, and ends with the same status, in both modes, with and without a
// same-name rule.
TEST(Cli, DryRunFailsWhatTheRunWillFail) {
    constexpr auto noEntry = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::others_read | fs::perms::others_write;
    const struct {
        const char* what;
        std::function<void(TempTree&)> make;
        bool filesOnlyFails = true;
    } cases[] = {
        {"link to nothing",
         [](TempTree& t) { fs::create_symlink(t / "nowhere", t / "src/S/broken"); }},
        {"unreadable file",
         [](TempTree& t) { fs::permissions(t / "src/S/a.txt", fs::perms::none); }},
        {"source folder not to be entered",
         [](TempTree& t) {
             fs::permissions(t / "src/S/sub", fs::perms::owner_read | fs::perms::others_read);
         }},
        {"FIFO in the source",
         [](TempTree& t) { ASSERT_EQ(::mkfifo((t / "src/S/pipe").c_str(), 0644), 0); }},
        {"folder at the target",
         [](TempTree& t) { t.folder("dest/S/a.txt"), t.folder("dest/a.txt"); }},
        {"FIFO at the target",
         [](TempTree& t) {
             for (const char* at : {"dest/S/a.txt", "dest/a.txt"})
                 ASSERT_EQ(::mkfifo((t / at).c_str(), 0644), 0);
         }},
        {"target folder not to be entered",
         [=](TempTree& t) { fs::permissions(t / "dest/S", noEntry); }, false},
        {"destination not to be entered",
         [=](TempTree& t) { fs::permissions(t / "dest", noEntry); }},
    };
    const auto failedCount = [](const std::string& err) {
        const size_t at = err.rfind(" failed");
        if (at == std::string::npos)
            return std::string("?");
        const size_t from = err.rfind(' ', at - 1) + 1;
        return err.substr(from, at - from);
    };
    const auto failureLines = [](const std::string& err) {
        std::string lines;
        for (size_t at = 0; (at = err.find("\ntandrel-join:   ", at)) != std::string::npos; ++at)
            lines += err.substr(at, err.find('\n', at + 1) - at);
        return lines;
    };
    for (const auto& c : cases)
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"-f"}, {"-u"}, {"-f", "-u"}}) {
            TempTree t;
            t.file("src/S/a.txt", "data");
            t.file("src/S/sub/b.txt", "more");
            for (const char* open : {"", "dest", "dest/S"})
                fs::permissions(open[0] ? t.folder(open) : t.root(), fs::perms::all);
            c.make(t); // as root: what it makes is root's
            std::vector<std::string> args = options;
            for (const std::string& arg :
                 {std::string("-d"), (t / "dest").string(), (t / "src/S").string()})
                args.push_back(arg);
            std::vector<std::string> dryArgs = args;
            dryArgs.insert(dryArgs.begin(), "-n");
            const int fails = !options.empty() && options[0] == "-f" && !c.filesOnlyFails ? 0 : 1;
            const std::string failed = test::asOrdinaryUser([&]() -> std::string {
                const Result dry = runJoin(t, dryArgs);
                const Result real = runJoin(t, args);
                if (real.status != fails || dry.status != fails ||
                    failedCount(dry.err) != failedCount(real.err) ||
                    failureLines(dry.err) != failureLines(real.err))
                    return "dry run, status " + std::to_string(dry.status) + ":\n" + dry.err +
                           "run, status " + std::to_string(real.status) + ":\n" + real.err;
                return {};
            });
            std::string with;
            for (const std::string& option : options)
                with += " " + option;
            EXPECT_EQ(failed, "") << c.what << with;
        }
}
#endif

#ifndef _WIN32
// A destination out of inodes fails every file past the first few: the list stops at its bound
// and says how many more there were, and the counts (the headline's, the closing line's, the
// --json records') stay whole.
TEST(Cli, FailuresPastTheListedOnesAreCountedNotListed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    TempTree t;
    const fs::path src = t.folder("src");
    constexpr size_t kFiles = 10100;
    for (size_t i = 0; i < kFiles; ++i)
        std::ofstream(src / std::to_string(i));
    const std::string dest = t.folder("dest").string();
    ASSERT_EQ(std::system(("mount -t tmpfs -o nr_inodes=64,size=4m tmpfs " + dest).c_str()), 0);
    const Result run = runJoin(t, {"--files-only", "--json", "--dest", dest, src.string()});
    EXPECT_EQ(std::system(("umount " + dest).c_str()), 0);

    size_t copied = 0, failed = 0;
    const size_t at = run.err.find(" files copied, ");
    ASSERT_NE(at, std::string::npos) << run.err.substr(0, 500);
    ASSERT_EQ(std::sscanf(run.err.c_str() + run.err.rfind("tandrel-join: ", at),
                          "tandrel-join: %zu files copied, 0 replaced, 0 skipped, %zu failed",
                          &copied, &failed),
              2);
    EXPECT_EQ(copied + failed, kFiles);
    ASSERT_GT(failed, CopyFailures::kListedAtMost);
    const size_t more = failed - CopyFailures::kListedAtMost;
    EXPECT_EQ(
        run.err.find("tandrel-join: " + std::to_string(failed) + " files could not be copied:\n"),
        0u);
    EXPECT_NE(run.err.find("\ntandrel-join:   ... and " + std::to_string(more) +
                           " more failures not listed\nDone.\n"),
              std::string::npos);
    size_t records = 0;
    for (size_t i = 0; (i = run.out.find("{\"type\":\"failed\"", i)) != std::string::npos; ++i)
        ++records;
    EXPECT_EQ(records, CopyFailures::kListedAtMost);
    EXPECT_NE(run.out.find("{\"type\":\"unlisted\",\"entry\":0,\"kind\":\"file\",\"count\":" +
                           std::to_string(more) + "}"),
              std::string::npos);
}
#endif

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
    const std::string nope = (t / "nope.txt").string();
    Result missing = runJoin(t, {"--dest", dest, "--list", nope, (t / "one").string()});
    EXPECT_EQ(missing.status, 3) << "a list that cannot be read stops the run before it starts";
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("tandrel-join: cannot read list file '" + nope + "': "),
              std::string::npos)
        << missing.err;
}

namespace {

// Kills runs of 96 MiB into dest at moments from the start to the end of the copy: the target
// name always holds the old file or the whole new one, and the next run removes whatever the
// killed runs left.
enum class Mode { Folders, FilesOnly };

void checkKilledRuns(const TempTree& t, const fs::path& dest, Mode mode) {
    const std::string fresh(96u << 20, 'N');
    const std::string old(1u << 20, 'o');
    const bool flat = mode == Mode::FilesOnly;
    const fs::path folder = flat ? dest : dest / "src";
    std::vector<fs::path> args{"--dest", dest, t / "src"};
    if (flat)
        args.insert(args.begin(), "--files-only");
    const fs::path target = folder / "big.bin";
    fs::create_directories(folder);
    // From the start to the end of the copy, by the bytes written so far.
    for (std::uint64_t mib : {0, 1, 16, 48, 80, 95}) {
        tandrel::test::writeFile(target, old);
        killMidRun(args, once(mib << 20));
        if (::testing::Test::HasFatalFailure())
            return;
        const std::string now = readFile(target);
        EXPECT_TRUE(now == old || now == fresh)
            << (flat ? "files-only mode" : "folders mode") << ", killed after " << mib
            << " MiB written: " << now.size() << " bytes under the name";
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "big.bin" || FileCopier::isTempName(name) ||
                        FileCopier::isStageName(name))
                << name;
        }
    }
    std::vector<std::string> again;
    for (const fs::path& arg : args)
        again.push_back(arg.string());
    EXPECT_EQ(runJoin(t, again).status, 0);
    EXPECT_EQ(listing(dest), flat ? "big.bin" : "src/ src/big.bin");
    EXPECT_EQ(readFile(target), fresh);
}

#ifndef _WIN32
// Folders mode onto a share makes a new folder under a hidden name, with its copies under their
// own names, and names it once complete: a kill leaves it absent or whole, never a part of it.
void checkKilledNewFolders(const TempTree& t, const fs::path& dest) {
    const std::string fresh(96u << 20, 'N');
    const std::vector<fs::path> args{"--dest", dest, t / "src"};
    const auto folderUnderWay = [&dest](std::uint64_t) {
        std::error_code ec;
        for (fs::directory_iterator at(dest, ec), end; !ec && at != end; at.increment(ec))
            if (FileCopier::isFolderStageName(at->path().filename().string()))
                return true;
        return false;
    };
    int underWay = 0;
    const std::pair<const char*, Moment> moments[] = {
        {"at once", once(0)},
        {"with the new folder under way", folderUnderWay},
        {"after 48 MiB", once(48u << 20)},
        {"after 95 MiB", once(95u << 20)},
    };
    for (const auto& [when, moment] : moments) {
        fs::remove_all(dest / "src");
        killMidRun(args, moment);
        if (::testing::Test::HasFatalFailure())
            return;
        if (fs::exists(dest / "src")) {
            EXPECT_EQ(readFile(dest / "src/big.bin").size(), fresh.size()) << "killed " << when;
        }
        for (const auto& entry : fs::directory_iterator(dest)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "src" || FileCopier::isFolderStageName(name)) << name;
            underWay += FileCopier::isFolderStageName(name);
        }
    }
    EXPECT_GT(underWay, 0) << "no kill met a folder under way";
    fs::remove_all(dest / "src");
    EXPECT_EQ(runJoin(t, {"--dest", dest.string(), (t / "src").string()}).status, 0);
    EXPECT_EQ(listing(dest), "src/ src/big.bin") << "the killed runs' folders are swept";
    EXPECT_EQ(readFile(dest / "src/big.bin"), fresh);
}
#endif

} // namespace

TEST(Cli, KilledMidCopyLeavesTheOldOrTheNewTargetNeverAPartOne) {
    TempTree t;
    t.file("src/big.bin", std::string(96u << 20, 'N'));
    checkKilledRuns(t, t.folder("dest"), Mode::FilesOnly);
    checkKilledRuns(t, t.folder("dest2"), Mode::Folders);
}

#ifndef _WIN32

// On a share every copy lies under a temporary name until it is whole: in the target folder in
// folders mode, in a stage of the run's own in files-only mode; or the whole new folder does.
TEST(Cli, KilledMidCopyOntoAShareLeavesTheOldOrTheNewTarget) {
    TempTree t;
    const test::SlowShareMount share(t, "share", "--delay=100");
    if (!share.mounted())
        GTEST_SKIP() << share.why;
    t.file("src/big.bin", std::string(96u << 20, 'N'));
    fs::create_directories(share.mount / "a");
    fs::create_directories(share.mount / "b");
    checkKilledRuns(t, share.mount / "a", Mode::FilesOnly);
    checkKilledRuns(t, share.mount / "b", Mode::Folders);
    fs::create_directories(share.mount / "c");
    checkKilledNewFolders(t, share.mount / "c");
}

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
        execl(TANDREL_JOIN_PATH, "tandrel-join", "--verbose", "--dest", dest.c_str(), a.c_str(),
              b.c_str(), c.c_str(), static_cast<char*>(nullptr));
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
    EXPECT_NE(shown.err.find("red\\x1b[31m\\x07\\xff\nDone."), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\x1b'), std::string::npos);

    Result device = runJoin(t, {"--dest", dest, "--list", "/dev/zero"});
    EXPECT_EQ(device.status, 3);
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
    // A path below t in the system's separators, as a record shows it (each "\" doubled).
    const auto in = [&](const char* relative) {
        return cli::escapedName((t / relative).make_preferred().string());
    };
    const auto shown = [](const fs::path& path) { return cli::escapedName(path.string()); };
    const auto has = [&](const std::string& line) {
        return dry.out.find(line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has("copy " + in("A/report.txt") + " -> " + shown(target))) << dry.out;
    EXPECT_TRUE(has("skip " + in("A/~lock.tmp"))) << dry.out;
    EXPECT_TRUE(has("collide " + in("A/sub/report.txt") + " -> " + shown(target) + " (replaces " +
                    in("A/report.txt") + " from this run)"))
        << dry.out;
    EXPECT_TRUE(has("collide " + in("B/report.txt") + " -> " + shown(target) + " (replaces " +
                    in("A/sub/report.txt") + " from this run)"));
    EXPECT_TRUE(has("replace " + in("B/only.txt") + " -> " + shown(fs::path(dest) / "only.txt")));
    EXPECT_EQ(dry.err.substr(dry.err.find("tandrel-join: dry run")),
              "tandrel-join: dry run: 2 to copy, 1 to replace, 1 skipped, 2 colliding, 0 failed\n");

    // The real run leaves what the dry run said would stay.
    Result real = runJoin(t, {"--files-only", "--dest", dest, a, b});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(readFile(target), "B");
    EXPECT_EQ(readFile(fs::path(dest) / "only.txt"), "only");
    EXPECT_EQ(listing(dest), "a name, with spaces.txt only.txt report.txt");
    EXPECT_EQ(real.err,
              "Done.\ntandrel-join: 2 files copied, 3 replaced, 1 skipped, 0 failed, 17 bytes; "
              "2 files replaced one copied earlier in this run (--dry-run shows which)\n");

    // Folders mode: a dry run makes no folder, and names each file's target.
    Result folders = runJoin(t, {"--dry-run", "--dest", dest, a});
    EXPECT_EQ(folders.status, 0);
    EXPECT_TRUE(folders.out.find("copy " + in("A/sub/report.txt") + " -> " +
                                 shown((fs::path(dest) / "A/sub/report.txt").make_preferred()) +
                                 "\n") != std::string::npos)
        << folders.out;
    EXPECT_FALSE(fs::exists(fs::path(dest) / "A"));
}

#ifndef _WIN32
// On a terminal the progress line is drawn over itself: not on a dumb terminal, which cannot,
// and never wider than the terminal, where a wrapped line could not be drawn over.
TEST(Cli, ProgressLineKeepsToWhatTheTerminalCanShow) {
    test::TempTree t;
    const auto has = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs script(1) for a terminal";
    for (int i = 0; i < 200; ++i)
        t.file("S/sub" + std::to_string(i % 7) + "/file-with-a-long-name-" + std::to_string(i),
               std::string(100, 'x'));
    auto onATerminal = [&](const std::string& setUp, const std::string& dest) {
        const std::string inner = setUp + "; " + test::quoted(TANDREL_JOIN_PATH) + " -d " +
                                  test::quoted(t.folder(dest).string()) + " " +
                                  test::quoted((t / "S").string());
        return test::runShellLine(t, "script -qec " + test::quoted(inner) + " /dev/null", {}).out;
    };
    const std::string dumb = onATerminal("export TERM=dumb", "dumb");
    EXPECT_TRUE(has(dumb, "Done.")) << dumb;
    EXPECT_FALSE(has(dumb, "\033[K")) << dumb;

    const std::string narrow = onATerminal("stty cols 40; export TERM=xterm", "narrow");
    ASSERT_TRUE(has(narrow, "\033[K")) << "no progress line was drawn:\n" << narrow;
    // Each drawing of the line runs from its \e[K to the \r of the next; a printed message
    // ends in \r\n (the terminal's own line end) and may be as long as it is.
    for (size_t at = 0; (at = narrow.find("\033[K", at)) != std::string::npos;) {
        at += 3;
        const size_t end = narrow.find('\r', at);
        if (end == std::string::npos || (end + 1 < narrow.size() && narrow[end + 1] == '\n'))
            continue;
        EXPECT_LT(end - at, 40u) << narrow.substr(at, end - at);
    }
}
#endif

#ifndef _WIN32
// Files-only mode passes over hidden subfolders, as the window does, but never without a word:
// each one is a record of the dry run and a count of the closing line, and --hidden enters them.
// Folders mode copies them either way.
// The same-name options as a script meets them: the rule's words, what a second run says, and a
// rule that does not exist.
TEST(Cli, SameNameRulesSayWhatTheyDoAndASecondRunWritesNothing) {
    TempTree t;
    t.file("cam1/IMG_0001.JPG", "first camera");
    t.file("cam2/IMG_0001.JPG", "second camera");
    t.file("cam2/IMG_0002.JPG", "a photo");
    t.file("cam1/IMG_0002.JPG", "a photo");
    const std::string dest = t.folder("dest").string();
    const std::string cam1 = (t / "cam1").string(), cam2 = (t / "cam2").string();
    const std::vector<std::string> args = {"-f", "--same-name=keep-both", "-d", dest, cam1, cam2};

    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "-n");
    const Result dry = runJoin(t, dryArgs);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("keep-both " + (t / "cam2/IMG_0001.JPG").string() + " -> " +
                           (t / "dest/IMG_0001 (2).JPG").string() + "\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("identical " + (t / "cam2/IMG_0002.JPG").string() + " -> "),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.err.find("dry run: 2 to copy, 0 to replace, 0 skipped, 0 colliding, 1 to keep "
                           "both, 1 identical, 0 failed"),
              std::string::npos)
        << dry.err;

    const Result real = runJoin(t, args);
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(listing(t / "dest"), "IMG_0001 (2).JPG IMG_0001.JPG IMG_0002.JPG");
    EXPECT_EQ(readFile(t / "dest/IMG_0001 (2).JPG"), "second camera");
    EXPECT_NE(real.err.find("2 files copied, 0 replaced, 0 skipped, 1 kept both, 1 identical, 0 "
                            "failed"),
              std::string::npos)
        << real.err;
    const Result again = runJoin(t, args);
    EXPECT_NE(again.err.find("0 files copied, 0 replaced, 0 skipped, 4 identical, 0 failed, 0 "
                             "bytes\n"),
              std::string::npos)
        << again.err;

    const Result unchanged = runJoin(t, {"-f", "-u", "-d", dest, cam1});
    EXPECT_NE(unchanged.err.find("0 files copied, 0 replaced, 0 skipped, 2 unchanged, 0 failed"),
              std::string::npos)
        << unchanged.err;
    t.file("cam1/IMG_0001.JPG", "first camera, edited");
    const Result edited = runJoin(t, {"-f", "-u", "-d", dest, cam1});
    EXPECT_NE(edited.err.find("0 files copied, 1 replaced, 0 skipped, 1 unchanged, 0 failed"),
              std::string::npos)
        << edited.err;
    EXPECT_EQ(readFile(t / "dest/IMG_0001.JPG"), "first camera, edited");

    const Result wrong = runJoin(t, {"--same-name=both", "-d", dest, cam1});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "tandrel-join: unknown same-name rule 'both': give replace, keep-both, "
                         "keep-first, newer or larger\nTry 'tandrel-join --help'.\n");
    EXPECT_EQ(listing(t / "dest"), "IMG_0001 (2).JPG IMG_0001.JPG IMG_0002.JPG");
}

TEST(Cli, HiddenFoldersAreCountedAsExcludedOrEnteredOnRequest) {
    TempTree t;
    t.file("home/notes.txt", "notes");
    t.file("home/.config/app/settings.ini", "settings");
    t.file("home/.cache/blob", "blob");
    t.file("home/docs/.hidden-file", "a hidden file is still copied");
    const std::string home = (t / "home").string();

    const Result dry = runJoin(t, {"-fn", "-d", t.folder("dry").string(), home});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("excluded " + (t / "home/.config").string() + "\n"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("excluded " + (t / "home/.cache").string() + "\n"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.err.find(" 0 colliding, 2 excluded, 0 failed\n"), std::string::npos) << dry.err;

    const Result real = runJoin(t, {"-f", "-d", t.folder("flat").string(), home});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(listing(t / "flat"), ".hidden-file notes.txt");
    EXPECT_NE(real.err.find("2 files copied, 0 replaced, 0 skipped, 2 excluded, 0 failed"),
              std::string::npos)
        << real.err;

    const Result entered = runJoin(t, {"-f", "--hidden", "-d", t.folder("all").string(), home});
    EXPECT_EQ(entered.status, 0) << entered.err;
    EXPECT_EQ(listing(t / "all"), ".hidden-file blob notes.txt settings.ini");
    EXPECT_EQ(entered.err.find("excluded"), std::string::npos) << entered.err;

    const Result folders = runJoin(t, {"-q", "-d", t.folder("tree").string(), home});
    EXPECT_EQ(folders.status, 0) << folders.err;
    EXPECT_EQ(readFile(t / "tree/home/.config/app/settings.ini"), "settings");
}
#endif
