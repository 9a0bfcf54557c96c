#pragma once
// tandrel-join run as a script runs it, its output and status gathered: the tests of the
// command-line front share it.

#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

namespace tandrel::test {

struct Result {
    int status = -1;
    std::string out, err;
};

#ifdef _WIN32

// The running test program. The paths the build knows programs by are of no use where Wine or
// another machine runs the tests: they are found beside it.
inline fs::path testProgram() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) ==
           self.size())
        self.resize(self.size() * 2);
    self.resize(length);
    return fs::path(self);
}

// The program in the build folder, one level above the tests.
inline fs::path joinProgram() {
    return testProgram().parent_path().parent_path() / fs::path(TANDREL_JOIN_PATH).filename();
}

inline std::string quoted(const std::string& text) {
    return "\"" + text + "\""; // no argument of these tests holds a quote
}

// Standard output in text mode ends its lines in CR LF on Windows.
inline std::string withLineFeeds(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// cmd.exe's status for a command it could not start.
constexpr int kNotStarted = 9009;

inline Result runJoin(const TempTree& t, const std::vector<std::string>& args) {
    std::string command = quoted(joinProgram().string());
    for (const auto& a : args)
        command += " " + quoted(a);
    command += " >" + quoted((t / "out.txt").string()) + " 2>" + quoted((t / "err.txt").string());
    // cmd.exe drops the first and the last quote of the whole line. Under load Wine's cmd.exe
    // now and then fails to start a program it found a moment before ("Can't recognize ...",
    // status 9009, a status the program never has): it is asked again.
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = std::system(("\"" + command + "\"").c_str());
        if (status != kNotStarted)
            break;
        Sleep(200);
    }
    return {status, withLineFeeds(readFile(t / "out.txt")), withLineFeeds(readFile(t / "err.txt"))};
}

#else

inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// command, then args, each quoted, run by the shell with both outputs gathered.
inline Result runShellLine(const TempTree& t, std::string command,
                           const std::vector<std::string>& args) {
    for (const auto& a : args)
        command += " " + quoted(a);
    command += " >" + quoted((t / "out.txt").string()) + " 2>" + quoted((t / "err.txt").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(t / "out.txt"),
            readFile(t / "err.txt")};
}

inline Result runJoin(const TempTree& t, const std::vector<std::string>& args) {
    return runShellLine(t, quoted(TANDREL_JOIN_PATH), args);
}

// producer's output piped into tandrel-join: "find ... | tandrel-join ARGS".
inline Result runPiped(const TempTree& t, const std::string& producer,
                       const std::vector<std::string>& args) {
    return runShellLine(t, producer + " | " + quoted(TANDREL_JOIN_PATH), args);
}

#endif

} // namespace tandrel::test
