// The pending copy on POSIX: O_TMPFILE on Linux, a hidden temporary name elsewhere; clones,
// copy_file_range and sparse ranges where the system has them.

#include "join/platform/PendingCopy.h"
#include "join/platform/posix/ProcSelfFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace tandrel::platform {

namespace {

// Chunks large enough to keep the kernel busy and small enough to let the window repaint.
constexpr off_t kRangeChunk = 8 << 20;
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

void pumpOnce(const std::function<void()>& pump) {
    if (pump)
        pump();
}

// One buffer for each copying thread, made at its first use: empty files (read to their end, as
// their size may not be known) are common, and a fresh buffer for each would cost more than them.
char* copyBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kBufferChunk]);
    return buffer.get();
}

// Reads and writes from offset on to end, or to the end of the file when end is negative. A file
// that ends sooner (it shrank, or its size was only a guess, as in /sys) sets ended to where.
bool readWrite(int in, int out, off_t offset, off_t end, const std::function<void()>& pump,
               std::error_code& ec, off_t& ended) {
    char* const buffer = copyBuffer();
    while (end < 0 || offset < end) {
        const size_t want = end < 0
                                ? kBufferChunk
                                : static_cast<size_t>(std::min<off_t>(end - offset, kBufferChunk));
        const ssize_t got = ::pread(in, buffer, want, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ec = lastError(), false;
        if (got == 0) {
            ended = offset; // what is there is copied, and nothing more
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                ::pwrite(out, buffer + put, static_cast<size_t>(got - put), offset + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ec = lastError(), false;
            put += n;
        }
        offset += got;
        pumpOnce(pump);
    }
    return true;
}

// Copies the bytes from offset to end (both within the size at open), in the kernel where it can.
bool copyRange(int in, int out, off_t offset, off_t end, const std::function<void()>& pump,
               std::error_code& ec, off_t& ended) {
#ifdef __linux__
    while (offset < end) {
        loff_t from = offset;
        loff_t to = offset;
        const ssize_t n = ::copy_file_range(
            in, &from, out, &to, static_cast<size_t>(std::min(kRangeChunk, end - offset)), 0);
        if (n > 0) {
            offset += n;
            pumpOnce(pump);
            continue;
        }
        if (n == 0)
            break; // an end sooner than the size said, or a file system that copies none: read
        if (errno == EINTR)
            continue;
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP &&
            errno != EPERM)
            return ec = lastError(), false;
        break; // this pair of file systems cannot: plain reads and writes then
    }
#endif
    return readWrite(in, out, offset, end, pump, ec, ended);
}

// A file with fewer blocks than its size has holes: only its data ranges are copied, and the
// holes stay holes in the copy. False with no error when the system cannot tell the ranges.
bool copySparse(int in, int out, off_t size, const std::function<void()>& pump, std::error_code& ec,
                off_t& ended) {
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    off_t data = ::lseek(in, 0, SEEK_DATA);
    if (data < 0 && errno != ENXIO)
        return false;
    while (data >= 0 && data < size) {
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return ec = lastError(), false;
        hole = std::min(hole, size);
        if (!copyRange(in, out, data, hole, pump, ec, ended))
            return false;
        if (ended >= 0) // the copy is as long as what was read, never padded to the size
            return ::ftruncate(out, ended) == 0 || (ec = lastError(), false);
        data = ::lseek(in, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO)
            return ec = lastError(), false;
    }
    if (::ftruncate(out, size) != 0)
        return ec = lastError(), false;
    return true;
#else
    (void)in, (void)out, (void)size, (void)pump, (void)ec, (void)ended;
    return false;
#endif
}

// A file that grows meanwhile is copied as far as it was when opened, so the copy always ends
// (and copyWhole copies it again); a size of 0 (files whose size the system does not know in
// advance) copies to the end.
// The file system (by device) that said last it cannot clone: not asked again for every file.
std::atomic<std::uint64_t> noCloneDevice{~std::uint64_t(0)};

bool copyContent(int in, int out, const struct stat& st, std::uint64_t targetDevice,
                 const std::function<void()>& pump, std::error_code& ec, off_t& ended) {
#ifdef __linux__
    if (noCloneDevice.load(std::memory_order_relaxed) != targetDevice) {
        if (::ioctl(out, FICLONE, in) == 0)
            return true;
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL || errno == ENOSYS)
            noCloneDevice.store(targetDevice, std::memory_order_relaxed);
    }
#else
    (void)targetDevice;
#endif
    const off_t size = st.st_size;
    if (size == 0)
        return readWrite(in, out, 0, -1, pump, ec, ended);
    const bool holes = static_cast<off_t>(st.st_blocks) * 512 < size;
    if (holes && (copySparse(in, out, size, pump, ec, ended) || ec))
        return !ec;
    return copyRange(in, out, 0, size, pump, ec, ended);
}

// Copies the file as it stands once its copy is made: a file written to meanwhile (its size or
// modification time is no longer what st said) is copied once more, and fails with Changed when
// written to again; st then says what was copied. One fstat of the open file for a copy: on a
// share, one request.
bool copyWhole(int in, int out, struct stat& st, std::uint64_t targetDevice,
               const std::function<void()>& pump, std::error_code& ec, off_t& ended) {
    for (int round = 0; round < 2; ++round) {
        ended = -1;
        if (round > 0 && ::ftruncate(out, 0) != 0)
            return ec = lastError(), false;
        if (!copyContent(in, out, st, targetDevice, pump, ec, ended))
            return false;
        struct stat now {};
        if (::fstat(in, &now) != 0)
            return ec = lastError(), false;
        const bool same = now.st_size == st.st_size && now.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                          now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
        st = now;
        if (same)
            return true;
    }
    return ec = CopyError::Changed, false;
}

// The copy was made with the source's permission bits less the umask, as a copy without kept
// modes has them, so it never carries a set-user-ID, set-group-ID or sticky bit; only its
// modification time is set. A file system that stores no times, or will not let them be set,
// leaves the copy as good as its data: that is no failure of the copy.
void copyTimes(int out, const struct stat& st, std::error_code& lost) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        lost = lastError();
}

int openNameless(int folder, mode_t mode) {
#ifdef O_TMPFILE
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#else
    (void)folder, (void)mode;
#endif
    errno = EOPNOTSUPP;
    return -1;
}

// Gives the nameless file fd the name in folder. The direct way (AT_EMPTY_PATH) needs a
// privilege on older kernels; the way through /proc costs a lookup. Whichever works is kept.
bool linkNameless(int fd, int folder, const fs::path& name) {
#ifdef AT_EMPTY_PATH
    static std::atomic<bool> directRefused{false};
    if (!directRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return false;
        directRefused.store(true, std::memory_order_relaxed);
    }
#endif
    return ProcSelfFd::link(fd, folder, name.c_str());
}

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

FileId idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens for reading the regular file that the path descriptor at refers to, without opening
// anything else: through /proc, where a FIFO or device swapped in meanwhile cannot be reached,
// since the descriptor is the file itself; without /proc, by its name and checked after.
int reopenForReading(int at, int folder, const fs::path& name, int nameFlags, const FileId& id) {
    int fd = ProcSelfFd::open(at, kReadFlags);
    if (fd >= 0 || errno != ENOENT)
        return fd; // the file itself: nothing can have been swapped in
    fd = ::openat(folder, name.c_str(), kReadFlags | nameFlags);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || idOf(st) != id)) {
        ::close(fd);
        return errno = 0, -1;
    }
    return fd;
}

// Opens the regular file name of folder for reading. What is not a regular file is refused by
// its type before it is opened for reading, so a FIFO's writer or a device is never touched; the
// file opened is the one looked at. A file the listing showed as regular is looked up without
// following a link first; a link swapped in after the listing is then followed, as every link
// in a source is, and what it leads to must still be a regular file.
int openSource(int folder, const fs::path& name, Listed listed, struct stat& st,
               std::error_code& ec) {
#ifdef O_PATH
    int nameFlags = listed == Listed::PlainFile ? O_NOFOLLOW : 0;
    auto path =
        std::make_unique<Fd>(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC | nameFlags));
    bool looked = path->get() >= 0 && ::fstat(path->get(), &st) == 0;
    if (looked && S_ISLNK(st.st_mode)) {
        nameFlags =
            0; // a link now stands where the listing saw a file: a source's link is followed
        path = std::make_unique<Fd>(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
        looked = path->get() >= 0 && ::fstat(path->get(), &st) == 0;
    }
    const int at = path->get();
    if (!looked)
        return ec = lastError(), -1;
    if (!S_ISREG(st.st_mode))
        return ec = CopyError::NotRegular, -1;
    const int fd = reopenForReading(at, folder, name, nameFlags, idOf(st));
    if (fd < 0)
        ec = errno ? lastError() : std::error_code(CopyError::Swapped);
    return fd;
#else
    (void)listed;
    struct stat listed {};
    if (::fstatat(folder, name.c_str(), &listed, 0) != 0)
        return ec = lastError(), -1;
    if (!S_ISREG(listed.st_mode))
        return ec = CopyError::NotRegular, -1;
    const int fd = ::openat(folder, name.c_str(), kReadFlags);
    if (fd < 0)
        return ec = lastError(), -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || idOf(st) != idOf(listed)) {
        ::close(fd);
        return ec = CopyError::Swapped, -1;
    }
    return fd;
#endif
}

} // namespace

PendingCopy::~PendingCopy() {
    discard();
}

void PendingCopy::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (named_ && folder_)
        ::unlinkat(folder_->descriptor(), tempName_.c_str(), 0);
    named_ = false;
}

void PendingCopy::create(const FolderHandle& sourceFolder, const fs::path& sourceName,
                         const FolderHandle& folder, const fs::path& tempName,
                         const std::function<void()>& pump, std::error_code& ec, Listed listed,
                         CopyFacts facts, Naming naming) {
    discard();
    ec.clear();
    metadataLost_.clear();
    folder_ = &folder;
    tempName_ = tempName;
    targetSide_ = false;
    struct stat st {};
    Fd in(openSource(sourceFolder.descriptor(), sourceName, listed, st, ec));
    if (in.get() < 0)
        return;
    sourceId_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    sourceSize_ = static_cast<std::uint64_t>(st.st_size);
    const mode_t mode = st.st_mode & 0777;
    fd_ =
        naming == Naming::Own ? (errno = EOPNOTSUPP, -1) : openNameless(folder.descriptor(), mode);
    if (fd_ < 0 && errno == EOPNOTSUPP) {
        fd_ = ::openat(folder.descriptor(), tempName.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        named_ = fd_ >= 0;
    }
    targetSide_ = true;
    if (fd_ < 0)
        return void(ec = lastError());
    bool ok = false;
    off_t ended = -1;
    try {
        ok = copyWhole(in.get(), fd_, st, folder.id().device, pump, ec, ended);
        sourceSize_ =
            static_cast<std::uint64_t>(ok && ended >= 0 && ended < st.st_size ? ended : st.st_size);
        targetSide_ = ec != CopyError::Changed; // the source's doing, not the target's
        if (ok)
            copyTimes(fd_, st, metadataLost_);
    } catch (...) { // the window's events raised: leave nothing half-written behind
        discard();
        throw;
    }
    if (struct stat made{}; ok && facts == CopyFacts::Wanted && ::fstat(fd_, &made) == 0)
        copyId_ = idOf(made),
        copyModified_ = std::int64_t(made.st_mtim.tv_sec) * 1'000'000'000 + made.st_mtim.tv_nsec;
    if (named_) { // a named copy is complete once it is closed
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && ok)
            ok = (ec = lastError(), false);
    }
    if (!ok)
        discard();
}

namespace {

enum class Renamed { Done, Refused, Unsupported };

// A named copy takes its name in one request where the file system renames without replacing (a
// share counts every request); else by a link and the removal of the temporary name.
Renamed renameNoReplace(int dir, const fs::path& from, const fs::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return Renamed::Done;
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Renamed::Unsupported
                                                                     : Renamed::Refused;
#else
    (void)dir, (void)from, (void)to;
    return Renamed::Unsupported;
#endif
}

} // namespace

void PendingCopy::publish(const fs::path& target, std::error_code& ec) {
    ec.clear();
    const int dir = folder_->descriptor();
    if (named_) {
        const Renamed renamed = renameNoReplace(dir, tempName_, target);
        if (renamed == Renamed::Refused)
            return void(ec = lastError());
        if (renamed == Renamed::Done) {
            named_ = false;
            return discard();
        }
    }
    bool linked = named_ ? ::linkat(dir, tempName_.c_str(), dir, target.c_str(), 0) == 0
                         : linkNameless(fd_, dir, target);
    if (!linked && named_ && (errno == EPERM || errno == EOPNOTSUPP)) {
        // A file system without hard links: rename, after a look that the name is free.
        struct stat st {};
        if (::fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return void(ec = std::make_error_code(std::errc::file_exists));
        linked = ::renameat(dir, tempName_.c_str(), dir, target.c_str()) == 0;
        named_ = named_ && !linked;
    }
    if (!linked)
        return void(ec = lastError());
    discard(); // the copy lives on under its name; the temporary name goes
}

void PendingCopy::publishIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec) {
    ec.clear();
    if (named_)
        folder_->move(tempName_, folder, name, FolderHandle::Move::NoReplace, ec);
    else if (!linkNameless(fd_, folder.descriptor(), name))
        ec = lastError();
    if (ec)
        return;
    named_ = false;
    discard();
}

void PendingCopy::replace(const fs::path& target, std::error_code& ec) {
    replaceIn(*folder_, target, ec);
}

void PendingCopy::replaceIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec) {
    ec.clear();
    const int dir = folder_->descriptor();
    if (!named_) { // renaming needs a name to rename from
        if (!linkNameless(fd_, dir, tempName_))
            return void(ec = lastError());
        named_ = true;
    }
    if (::renameat(dir, tempName_.c_str(), folder.descriptor(), name.c_str()) != 0)
        return void(ec = lastError());
    named_ = false;
    discard();
}

} // namespace tandrel::platform
