#pragma once
// Another program at work beside the run, alive until end(): on Windows tandrel-hold-open, which
// holds a file open without sharing it; on POSIX a child that sleeps.

#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tandrel::test {

class OtherProcess {
public:
#ifdef _WIN32
    // Holds the file held open (a scratch file of its own when none is named), and does so once
    // the constructor returns, unless it could not start: see holding().
    explicit OtherProcess(TempTree& t, fs::path held = {})
        : ready_(t / ".other-ready"), release_(t / ".other-release") {
        if (held.empty())
            held = t.file(".other-held");
        std::wstring command =
            L"\"" + (testProgram().parent_path() / L"tandrel-hold-open.exe").wstring() + L"\"";
        for (const fs::path& arg : {held, ready_, release_})
            command += L" \"" + arg.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &child))
            return;
        CloseHandle(child.hThread);
        process_ = child.hProcess;
        pid_ = static_cast<long>(child.dwProcessId);
        for (int waited = 0;
             waited < 30000 && !holding() && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
             waited += 10)
            Sleep(10);
    }
    bool holding() const {
        return fs::exists(ready_);
    }
    void end() {
        if (!process_)
            return;
        writeFile(release_, "");
        WaitForSingleObject(process_, 30000);
        CloseHandle(process_);
        process_ = nullptr;
        std::error_code ignored; // so that another may start
        fs::remove(ready_, ignored);
        fs::remove(release_, ignored);
    }
#else
    // Holds no file: POSIX has no such sharing modes.
    explicit OtherProcess(TempTree&) : pid_(::fork()) {
        if (pid_ == 0)
            for (;;)
                ::pause();
    }
    bool holding() const {
        return false;
    }
    void end() {
        if (pid_ <= 0 || ended_)
            return;
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
        ended_ = true;
    }
#endif
    ~OtherProcess() {
        end();
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    long pid() const {
        return pid_;
    } // still its id once it has ended

private:
    long pid_ = 0;
#ifdef _WIN32
    fs::path ready_, release_;
    HANDLE process_ = nullptr;
#else
    bool ended_ = false;
#endif
};

} // namespace tandrel::test
