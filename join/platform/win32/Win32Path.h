#pragma once
// The form of a path that the wide Win32 calls take past MAX_PATH: "\\?\C:\..." or
// "\\?\UNC\server\share\...". Short paths are passed as they are, so that relative paths and
// "/" keep their usual meaning where no limit applies.

#include "join/platform/Platform.h"
#include "join/platform/win32/Win32Error.h"

#include <filesystem>
#include <functional>
#include <string>

namespace tandrel::platform {

// What the Windows layer reaches by path, as Windows has no *at calls.
// Identity of what the path names, links followed; false with ec set when it cannot be read.
bool fileId(const fs::path& path, FileId& id, std::error_code& ec);
// Calls each() for every entry of folder, in the order the file system gives them. A folder
// that cannot be listed sets ec (a missing folder included) and lists nothing.
void listFolder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each,
                std::error_code& ec);
// True when the current user may replace or write the existing file.
bool isWritable(const fs::path& path);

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
