#include "tests/support/OrdinaryUser.h"

#ifndef _WIN32

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tandrel::test {

namespace {
constexpr uid_t kNobody = 65534;
} // namespace

// Runs body as an ordinary user when the tests run as root (root ignores permission bits);
// body returns an empty text on success, else what went wrong.
std::string asOrdinaryUser(const std::function<std::string()>& body) {
    if (geteuid() != 0)
        return body();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string result = "cannot become an ordinary user";
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0)
            result = body();
        if (!result.empty() && write(pipeEnds[1], result.data(), result.size()) < 0)
            _exit(2);
        _exit(result.empty() ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "child: " + message;
}

} // namespace tandrel::test

#else

namespace tandrel::test {

std::string asOrdinaryUser(const std::function<std::string()>& body) {
    return body();
}

} // namespace tandrel::test

#endif
