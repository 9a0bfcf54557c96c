#pragma once
// The bytes allocated with operator new so far, in a test program that replaces it
// (tandrel-allocation-tests): a cost counted, not timed.

#include <cstdint>

namespace tandrel::test {

std::uint64_t bytesAllocated();

} // namespace tandrel::test
