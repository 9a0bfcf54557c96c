#pragma once
// A folder of the test tree served through the bench's FUSE share for a test's life: a network
// share's ways (no O_TMPFILE, each request a round trip), and on request one that refuses to
// set modes and times, as many shares and phones do.

#ifndef _WIN32

#include "tests/support/TempTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tandrel::test {

struct SlowShareMount {
    fs::path mount;
    std::string why; // when it could not be mounted

    // options: the share's own, such as "--refuse-setattr".
    SlowShareMount(const TempTree& t, const std::string& name, const std::string& options) {
#ifndef TANDREL_SLOW_SHARE_PATH
        (void)t, (void)name, (void)options;
        why = "built without libfuse3: no slow share";
#else
        if (::geteuid() != 0 || !fs::exists("/dev/fuse")) {
            why = "needs root and /dev/fuse to mount the share";
            return;
        }
        const fs::path backing = t / (name + "-backing");
        const fs::path at = t / name;
        fs::create_directories(backing);
        fs::create_directories(at);
        struct stat before {};
        ::stat(at.c_str(), &before);
        const std::string command = std::string("'") + TANDREL_SLOW_SHARE_PATH + "' " + options +
                                    " '" + backing.string() + "' '" + at.string() +
                                    "' >/dev/null 2>&1 &";
        if (std::system(command.c_str()) != 0) {
            why = "the share could not be started";
            return;
        }
        // Mounted once the folder is another file system's.
        for (int wait = 0; wait < 500; ++wait) {
            struct stat now {};
            if (::stat(at.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mount = at;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        why = "the share did not come up within 5 seconds";
#endif
    }
    ~SlowShareMount() {
        if (!mount.empty()) [[maybe_unused]]
            const int done = std::system(("umount '" + mount.string() + "'").c_str());
    }
    SlowShareMount(const SlowShareMount&) = delete;
    SlowShareMount& operator=(const SlowShareMount&) = delete;
    bool mounted() const {
        return !mount.empty();
    }
};

} // namespace tandrel::test

#endif
