#include "join/platform/posix/ProcSelfFd.h"

#include <atomic>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace tandrel::platform {

namespace {

std::atomic<int> held{-1};

// A child of fork() inherits the descriptor, which still shows its parent's descriptors: the
// child lets it go and opens its own at its first need.
void forget() {
    const int fd = held.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

int ProcSelfFd::folder() {
    // The threads share one table of descriptors, so the process's own folder serves them all.
    // Only an open that worked is kept: one refused for want of descriptors is tried again.
    int fd = held.load(std::memory_order_acquire);
    if (fd >= 0)
        return fd;
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget);
    (void)registered;
    fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int none = -1;
    if (fd >= 0 && !held.compare_exchange_strong(none, fd)) {
        ::close(fd); // another thread was first
        return none;
    }
    return fd;
}

int ProcSelfFd::open(int fd, int flags) {
    const int in = folder();
    return in < 0 ? -1 : ::openat(in, std::to_string(fd).c_str(), flags);
}

bool ProcSelfFd::link(int fd, int to, const char* name) {
    const int in = folder();
    return in >= 0 && ::linkat(in, std::to_string(fd).c_str(), to, name, AT_SYMLINK_FOLLOW) == 0;
}

} // namespace tandrel::platform
