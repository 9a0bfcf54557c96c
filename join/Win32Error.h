#pragma once
// What the Win32 files of the platform layer share: <windows.h> without its min/max macros, and
// the calling thread's last error as an error code.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

namespace tandrel::platform {

inline std::error_code lastWin32Error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

} // namespace tandrel::platform
