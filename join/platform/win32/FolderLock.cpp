// Folder locks on Windows: the folder opened with a right to add files that it shares with
// nobody else, so a second taker's open fails with a sharing violation. Listing the folder,
// and making or removing what is in it, ask for no such right and go on.

#include "join/platform/FolderLock.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/win32/Win32Error.h"
#include "join/platform/win32/Win32Path.h"

namespace tandrel::platform {

FolderLock::~FolderLock() {
    release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void FolderLock::release() {
    if (handle_)
        ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

FolderLock FolderLock::take(const FolderHandle& folder, std::error_code& ec) {
    ec.clear();
    FolderLock lock;
    const HANDLE handle = ::CreateFileW(
        win32Path(folder.path()).c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        lock.handle_ = handle;
        return lock;
    }
    ec = ::GetLastError() == ERROR_SHARING_VIOLATION ? std::error_code(CopyError::Locked)
                                                     : lastError();
    return lock;
}

} // namespace tandrel::platform
