// Folder locks on POSIX: flock on a description of the folder's own.

#include "join/platform/FolderLock.h"

#include "join/platform/PendingCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tandrel::platform {

FolderLock::~FolderLock() {
    release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FolderLock::release() {
    if (fd_ >= 0)
        ::close(fd_); // and with it the lock
    fd_ = -1;
}

FolderLock FolderLock::take(const FolderHandle& folder, std::error_code& ec) {
    ec.clear();
    FolderLock lock;
    // A description of its own, so the lock lasts as long as this object, whatever becomes of
    // the folder's handle.
    lock.fd_ = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd_ < 0) {
        ec = lastError();
        return lock;
    }
    if (::flock(lock.fd_, LOCK_EX | LOCK_NB) == 0)
        return lock;
    const int error = errno;
    if (error == EWOULDBLOCK)
        ec = CopyError::Locked;
    // NFS turns flock into a lock of bytes, which a folder opened to read cannot take.
    else if (error != EBADF && error != ENOLCK && error != EOPNOTSUPP && error != EINVAL)
        ec = std::error_code(error, std::generic_category());
    if (ec)
        lock.release();
    return lock;
}

} // namespace tandrel::platform
