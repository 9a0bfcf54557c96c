#pragma once
// A lock on a folder among processes, held while the object lives and dropped by the system when
// its process dies: an undo and an undoable run of one destination take its undo folder's lock,
// so that only one of them is at work there at a time.

#include "join/platform/FolderHandle.h"

#include <system_error>

namespace tandrel::platform {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of folder without waiting: CopyError::Locked when another process holds
    // it. A file system that keeps no locks (NFS, for a folder) lets every taker have it.
    static FolderLock take(const FolderHandle& folder, std::error_code& ec);

private:
    void release();
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace tandrel::platform
