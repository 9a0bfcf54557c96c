// Memory that runs out anywhere in a run: when a copying thread starts, on a worker, on the
// walking thread. Every such failure ends as a failure said in words ("out of memory while ...")
// or as a run that did all it was asked, never as an abort, and never as a run that says it
// is done while files are missing without a word.
//
// This program replaces the global operator new, so that the tests can make one allocation
// of their choice fail, and count the bytes a run allocates.

#include "join/command/JoinRun.h"
#include "tests/engine/AllocatedBytes.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// How many allocations may still succeed before one fails; negative: none fails.
std::atomic<long> allowed{-1};
std::atomic<long> made{0};
std::atomic<std::uint64_t> bytes{0};
// The bytes held now and at most since the last reset, as the allocator sizes each block.
std::atomic<std::uint64_t> live{0};
std::atomic<std::uint64_t> peak{0};

void* allocate(std::size_t size) {
    made.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(size, std::memory_order_relaxed);
    if (allowed.load(std::memory_order_relaxed) >= 0 && allowed.fetch_sub(1) == 0)
        throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::uint64_t now =
        live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::uint64_t was = peak.load(std::memory_order_relaxed);
    while (now > was && !peak.compare_exchange_weak(was, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void* p) {
    if (p)
        live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

std::uint64_t tandrel::test::bytesAllocated() {
    return bytes.load(std::memory_order_relaxed);
}

std::uint64_t tandrel::test::liveBytes() {
    return live.load(std::memory_order_relaxed);
}

std::uint64_t tandrel::test::peakLiveBytes() {
    return peak.load(std::memory_order_relaxed);
}

void tandrel::test::resetPeakLiveBytes() {
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The forms that return null rather than raise, replaced too: memory from one family must go
// back to the same one (AddressSanitizer checks it).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

using namespace tandrel;
using tandrel::test::FakeWindow;
using tandrel::test::TempTree;

namespace {

struct Tried {
    JoinRun::Outcome outcome;
    std::string said; // every box's text and details
};

// One run of entries into a fresh destination in which the allocation after the first
// `after` ones fails (none when after is negative), from the run's own making on.
Tried joinFailing(const std::vector<fs::path>& entries, bool foldersMode, const fs::path& dest,
                  long after) {
    FakeWindow window;
    window.entries = entries;
    window.foldersMode = foldersMode;
    window.destination = test::slash(dest);
    Tried tried{JoinRun::Outcome::Ignored, {}};
    allowed = after;
    try {
        JoinRun run(window, std::chrono::milliseconds(0));
        tried.outcome = run.run();
    } catch (const std::bad_alloc&) { // before the run could show anything: the caller's to say
        tried.said = "out of memory while setting the run up";
    }
    allowed = -1;
    for (const Message& box : window.boxes)
        tried.said += box.text + "\n" + box.details + "\n";
    return tried;
}

bool holdsAll(const fs::path& dest, bool foldersMode) {
    const fs::path base = foldersMode ? dest / "S" : dest;
    for (const char* file : {"a", "b", "c", "d"})
        if (test::readFile(base / (foldersMode && file[0] > 'b' ? fs::path("sub") / file
                                                                : fs::path(file))) != file)
            return false;
    return true;
}

} // namespace

// Every allocation of a small run fails once in turn (every one near the start, where the
// copying threads start; every seventh after): the run never aborts, and a run that did not
// copy every file says that memory ran out.
TEST(AllocationFailure, NoAllocationThatFailsAbortsTheRunOrPassesForDone) {
    TempTree t;
    for (const char* file : {"a", "b"})
        t.file(std::string("S/") + file, file);
    for (const char* file : {"c", "d"})
        t.file(std::string("S/sub/") + file, file);
    for (bool foldersMode : {true, false}) {
        made = 0;
        const fs::path counted = t.folder(foldersMode ? "count-m" : "count-f");
        ASSERT_EQ(joinFailing({t / "S"}, foldersMode, counted, -1).outcome, JoinRun::Outcome::Done);
        ASSERT_TRUE(holdsAll(counted, foldersMode));
        const long total = made;
        int outOfMemory = 0;
        for (long after = 0; after < total + 50; after += after < 300 ? 1 : 7) {
            const fs::path dest =
                t.folder("d" + std::to_string(foldersMode) + "-" + std::to_string(after));
            const Tried tried = joinFailing({t / "S"}, foldersMode, dest, after);
            const bool said = tried.said.find("out of memory") != std::string::npos;
            outOfMemory += said ? 1 : 0;
            EXPECT_TRUE(said || holdsAll(dest, foldersMode))
                << (foldersMode ? "folders" : "files-only") << " mode, allocation " << after
                << " failed: files are missing and nothing says why:\n"
                << tried.said;
            EXPECT_FALSE(tried.said.find("std::bad_alloc") != std::string::npos) << tried.said;
        }
        EXPECT_GT(outOfMemory, 0) << "no failure was ever said: the injection did nothing";
    }
}

// A sanitizer's shadow memory alone is more than these limits allow.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The program itself under an address-space limit too low for its copying threads: it copies
// on the threads it can have, or ends with a message and status 1, never with a signal.
TEST(AllocationFailure, ProgramUnderAnAddressSpaceLimitEndsInWords) {
    TempTree t;
    for (int i = 0; i < 20; ++i)
        t.file("S/sub" + std::to_string(i % 3) + "/f" + std::to_string(i), std::to_string(i));
    for (const char* mode : {"-q", "-qf"})
        for (const char* limit : {"60000", "30000", "20000"}) {
            const fs::path dest = t.folder(std::string("dest") + mode + limit);
            const test::Result result = test::runShellLine(
                t, std::string("ulimit -v ") + limit + "; " + test::quoted(TANDREL_JOIN_PATH),
                {mode, "-d", dest.string(), (t / "S").string()});
            EXPECT_TRUE(
                result.status == 0 ||
                (result.status == 1 && result.err.find("out of memory") != std::string::npos) ||
                result.status == 127) // the limit too low to start any program at all
                << mode << " under ulimit -v " << limit << ": status " << result.status << "\n"
                << result.err;
        }
}
#endif
