#pragma once
// What the Win32 files of the platform layer share: <windows.h> without its min/max macros.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

namespace tandrel::platform {} // namespace tandrel::platform
