#pragma once
// The bytes allocated with operator new so far, and those still held, in a test program that
// replaces it (tandrel-allocation-tests): a cost counted, not timed.

#include <cstdint>

namespace tandrel::test {

std::uint64_t bytesAllocated();
// The bytes allocated and not yet freed; their most since the last reset.
std::uint64_t liveBytes();
std::uint64_t peakLiveBytes();
void resetPeakLiveBytes();

} // namespace tandrel::test
