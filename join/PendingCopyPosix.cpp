// The pending copy on POSIX: O_TMPFILE on Linux, a hidden temporary name elsewhere.

#include "join/PendingCopy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace tandrel::platform {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Chunks large enough to keep the kernel busy and small enough to let the window repaint.
constexpr size_t kRangeChunk = 8u << 20;
constexpr size_t kBufferChunk = 256u << 10;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What to copy next: a chunk, or what is left of the size the source had when it was opened (a
// file that grows meanwhile is copied as it was then, so the copy always ends). A size of 0,
// for files whose size the system does not know in advance, copies to the end.
size_t nextChunk(size_t chunk, off_t size, off_t done) {
    return size > 0 ? static_cast<size_t>(std::min<off_t>(static_cast<off_t>(chunk), size - done))
                    : chunk;
}

bool readWriteLoop(int in, int out, off_t size, off_t done, const std::function<void()>& pump,
                   std::error_code& ec) {
    std::vector<char> buffer(kBufferChunk);
    while (size == 0 || done < size) {
        const ssize_t got = ::read(in, buffer.data(), nextChunk(buffer.size(), size, done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ec = lastError(), false;
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ec = lastError(), false;
            put += n;
        }
        done += got;
        if (pump)
            pump();
    }
    return true;
}

bool copyContent(int in, int out, off_t size, const std::function<void()>& pump,
                 std::error_code& ec) {
    off_t done = 0;
#ifdef __linux__
    if (::ioctl(out, FICLONE, in) == 0)
        return true;
    while (size == 0 || done < size) {
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, nextChunk(kRangeChunk, size, done), 0);
        if (n > 0) {
            done += n;
            if (pump)
                pump();
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                 errno == EOPNOTSUPP || errno == EPERM;
        if (!(done == 0 && unsupported))
            return ec = lastError(), false;
        break; // this pair of file systems cannot: plain reads and writes then
    }
    if (size > 0 && done >= size)
        return true;
#endif
    return readWriteLoop(in, out, size, done, pump, ec);
}

mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The new file was made with the source's permission bits less the umask: set them in full only
// where that took some away, and keep the modification time.
bool copyMetadata(int out, const struct stat& st, std::error_code& ec) {
    const mode_t wanted = st.st_mode & 07777;
    if ((wanted & ~processUmask()) != wanted && ::fchmod(out, wanted) != 0)
        return ec = lastError(), false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        return ec = lastError(), false;
    return true;
}

int openNameless(const fs::path& folder, mode_t mode) {
#ifdef O_TMPFILE
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    errno = EOPNOTSUPP;
    return -1;
}

bool linkNameless(int fd, const fs::path& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
#ifdef AT_EMPTY_PATH
    if (errno == ENOENT) // no /proc: the direct way needs more rights, but try it
        return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#endif
    return false;
}

} // namespace

PendingCopy::~PendingCopy() {
    discard();
}

void PendingCopy::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (named_)
        ::unlink(tempPath_.c_str());
    named_ = false;
}

void PendingCopy::create(const fs::path& source, const fs::path& folder, const fs::path& tempName,
                         const std::function<void()>& pump, std::error_code& ec) {
    discard();
    ec.clear();
    tempPath_ = folder / tempName;
    // O_NONBLOCK keeps a FIFO posing as a file from hanging the run; it is refused below.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return void(ec = lastError());
    if (!S_ISREG(st.st_mode))
        return void(ec = std::make_error_code(std::errc::not_supported));
    const mode_t mode = st.st_mode & 0777;
    fd_ = openNameless(folder, mode);
    if (fd_ < 0 && errno == EOPNOTSUPP) {
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        named_ = fd_ >= 0;
    }
    if (fd_ < 0)
        return void(ec = lastError());
    bool ok = false;
    try {
        ok = copyContent(in.get(), fd_, st.st_size, pump, ec) && copyMetadata(fd_, st, ec);
    } catch (...) { // the window's events raised: leave nothing half-written behind
        discard();
        throw;
    }
    if (named_) { // a named copy is complete once it is closed
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && ok)
            ok = (ec = lastError(), false);
    }
    if (!ok)
        discard();
}

void PendingCopy::publish(const fs::path& target, std::error_code& ec) {
    ec.clear();
    bool linked =
        named_ ? ::link(tempPath_.c_str(), target.c_str()) == 0 : linkNameless(fd_, target);
    if (!linked && named_ && (errno == EPERM || errno == EOPNOTSUPP)) {
        // A file system without hard links: rename, after a look that the name is free.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0)
            return void(ec = std::make_error_code(std::errc::file_exists));
        linked = ::rename(tempPath_.c_str(), target.c_str()) == 0;
        named_ = named_ && !linked;
    }
    if (!linked)
        return void(ec = lastError());
    discard(); // the copy lives on under its name; the temporary name goes
}

void PendingCopy::replace(const fs::path& target, std::error_code& ec) {
    ec.clear();
    if (!named_) { // renaming needs a name to rename from
        if (!linkNameless(fd_, tempPath_))
            return void(ec = lastError());
        named_ = true;
    }
    if (::rename(tempPath_.c_str(), target.c_str()) != 0)
        return void(ec = lastError());
    named_ = false;
    discard();
}

} // namespace tandrel::platform
