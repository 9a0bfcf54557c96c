#pragma once
// What the Win32 files of the platform layer share: <windows.h> without its min/max macros.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <system_error>

namespace tandrel::platform {

// Windows counts 100-nanosecond ticks from 1601; the rest of the program, nanoseconds from 1970.
inline std::int64_t unixNanoseconds(const FILETIME& time) {
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kTicksTo1970) * 100;
}

} // namespace tandrel::platform
