/*
 * Tells whether two files hold the same bytes, reading both in step. Each side is opened by
 * openRegular, which refuses anything that is not a plain disk file. The source is opened through
 * any reparse point; the target is not followed, so a reparse point there is refused. Equal chunks
 * are read from each file by readFully until either differs or both end together. A read failure
 * sets ec; different content or length returns false with ec clear.
 */
#include "join/platform/SameContent.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/win32/Win32Error.h"
#include "join/platform/win32/Win32Path.h"

#include <cstring>
#include <memory>

namespace tandrel::platform {

namespace {

// Closes its handle on every early return of sameContent.
struct File {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~File() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

// Opens a regular file for reading; a reparse point is opened as itself when not followed, and
// refused, as is anything that is not a plain file.
HANDLE openRegular(const fs::path& path, bool follow, std::error_code& ec) {
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file = ::CreateFileW(win32Path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ec = lastError(), INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_TYPE_DISK keeps out pipes and devices, which may otherwise open by name.
    if (!::GetFileInformationByHandle(file, &info) || ::GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(file);
        return ec = CopyError::NotRegular, INVALID_HANDLE_VALUE;
    }
    return file;
}

// ReadFile may return fewer bytes than asked, so it loops; a short count means end of file.
DWORD readFully(HANDLE file, char* buffer, DWORD size, bool& failed) {
    DWORD got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer + got, size - got, &n, nullptr))
            return failed = true, got;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

bool sameContent(const FolderHandle& sourceFolder, const fs::path& sourceName,
                 const FolderHandle& targetFolder, const fs::path& targetName,
                 std::error_code& ec) {
    ec.clear();
    File source{openRegular(sourceFolder.path() / sourceName, true, ec)};
    if (ec)
        return false;
    File target{openRegular(targetFolder.path() / targetName, false, ec)};
    if (ec)
        return false;
    constexpr DWORD kChunk = 256 * 1024;
    const auto buffers = std::make_unique<char[]>(2 * kChunk);
    char* const left = buffers.get();
    char* const right = left + kChunk;
    for (;;) {
        bool failed = false;
        const DWORD n = readFully(source.handle, left, kChunk, failed);
        const DWORD m = readFully(target.handle, right, kChunk, failed);
        if (failed)
            return ec = lastError(), false;
        // With 300 KiB on both sides, the rounds read 256 KiB, then 44 KiB, then 0, which returns
        // true; if the target has only 256 KiB, the second round gives 44 KiB against 0 and
        // returns false.
        if (n != m || std::memcmp(left, right, n) != 0)
            return false;
        if (n == 0)
            return true;
    }
}

} // namespace tandrel::platform
