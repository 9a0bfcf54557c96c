#include "cli/CountsSoFar.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tandrel::cli {

namespace {

// Two buffers: the handler reads the one last completed while the next is written into the
// other, so that it never meets a line half written.
constexpr size_t kLongest = 256;
char buffers[2][kLongest];
size_t lengths[2];
std::atomic<int> ready{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

} // namespace

void CountsSoFar::set(const std::string& line) {
    const int next = ready.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    size_t length = std::min(line.size(), kLongest);
    std::memcpy(buffers[next], line.data(), length);
    if (length == kLongest)
        buffers[next][length - 1] = '\n';
    lengths[next] = length;
    ready.store(next, std::memory_order_release);
}

void CountsSoFar::write(int fd) {
    const int at = ready.load(std::memory_order_acquire);
    if (at < 0)
        return;
#ifdef _WIN32
    (void)!_write(fd, buffers[at], static_cast<unsigned>(lengths[at]));
#else
    (void)!::write(fd, buffers[at], lengths[at]);
#endif
}

} // namespace tandrel::cli
