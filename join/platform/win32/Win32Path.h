#pragma once
// The form of a path that the wide Win32 calls take past MAX_PATH: "\\?\C:\..." or
// "\\?\UNC\server\share\...". Short paths are passed as they are, so that relative paths and
// "/" keep their usual meaning where no limit applies.

#include "join/platform/win32/Win32Error.h"

#include <filesystem>
#include <string>

namespace tandrel::platform {

// CreateDirectoryW stops at 248 characters (room for an 8.3 name), the other calls at 260.
constexpr size_t kShortPathLimit = 248;

inline std::wstring win32Path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < kShortPathLimit || text.rfind(L"\\\\?\\", 0) == 0 ||
        text.rfind(L"\\\\.\\", 0) == 0)
        return text;
    // The prefix turns off the system's own clean-up of the path, so it is done here first:
    // an absolute path, "\" separators, no "." or ".." steps.
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size)
        return text;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace tandrel::platform
