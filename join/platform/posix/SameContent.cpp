#include "join/platform/SameContent.h"

#include "join/platform/PendingCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::platform {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a regular file for reading and nothing else: what is not regular is refused by its look
// before the open, and O_NONBLOCK keeps a FIFO swapped in meanwhile from blocking; the file
// opened must be the one looked at.
int openRegular(int folder, const fs::path& name, int follow, struct stat& st,
                std::error_code& ec) {
    if (::fstatat(folder, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return ec = lastError(), -1;
    if (!S_ISREG(st.st_mode))
        return ec = CopyError::NotRegular, -1;
    const int fd =
        ::openat(folder, name.c_str(),
                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return ec = lastError(), -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
        ::close(fd);
        return ec = CopyError::Swapped, -1;
    }
    return fd;
}

// Reads up to size bytes, fewer only at the end of the file.
ssize_t readFully(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

bool sameContent(const FolderHandle& sourceFolder, const fs::path& sourceName,
                 const FolderHandle& targetFolder, const fs::path& targetName,
                 std::error_code& ec) {
    ec.clear();
    struct stat a {
    }, b{};
    Fd source{openRegular(sourceFolder.descriptor(), sourceName, 1, a, ec)};
    if (ec)
        return false;
    Fd target{openRegular(targetFolder.descriptor(), targetName, 0, b, ec)};
    if (ec || a.st_size != b.st_size)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    constexpr size_t kChunk = 256 * 1024;
    const auto buffers = std::make_unique<char[]>(2 * kChunk);
    char* const left = buffers.get();
    char* const right = left + kChunk;
    for (;;) {
        const ssize_t n = readFully(source.fd, left, kChunk);
        const ssize_t m = n < 0 ? 0 : readFully(target.fd, right, kChunk);
        if (n < 0 || m < 0)
            return ec = lastError(), false;
        if (n != m || std::memcmp(left, right, static_cast<size_t>(n)) != 0)
            return false;
        if (n == 0)
            return true;
    }
}

} // namespace tandrel::platform
