// POSIX side of the platform layer (Linux first; other POSIX systems without the fast paths).

#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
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

FileId idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

EntryKind kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

EntryKind kindFromDirent(int dirFd, const dirent& entry, bool& link) {
    link = false;
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat st {};
    if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Unknown;
    link = S_ISLNK(st.st_mode);
    if (link && fstatat(dirFd, entry.d_name, &st, 0) != 0)
        return EntryKind::Unknown; // a dangling link or one we may not follow
    return kindOf(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Chunks are large enough to keep the kernel busy and small enough to let the window repaint.
constexpr size_t kRangeChunk = 8u << 20;
constexpr size_t kBufferChunk = 256u << 10;

// How much to copy next: a chunk, or what is left of the size the source had when it was opened
// (a file that grows meanwhile is copied as it was then, and the copy always ends). A size of 0
// (files whose size the system does not know in advance) copies to the end.
size_t nextChunk(size_t chunk, off_t size, off_t done) {
    return size > 0 ? static_cast<size_t>(std::min<off_t>(static_cast<off_t>(chunk), size - done))
                    : chunk;
}

bool readWriteLoop(int in, int out, off_t size, off_t done, const std::function<void()>& pump,
                   std::error_code& ec) {
    std::vector<char> buffer(kBufferChunk);
    while (size == 0 || done < size) {
        ssize_t got = ::read(in, buffer.data(), nextChunk(buffer.size(), size, done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ec = lastError(), false;
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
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
        ssize_t n =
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
        break; // this file system pair cannot do it: fall back to plain reads and writes
    }
    if (size > 0 && done >= size)
        return true;
#endif
    return readWriteLoop(in, out, size, done, pump, ec);
}

bool copyMetadata(int out, const struct stat& st, std::error_code& ec) {
    if (::fchmod(out, st.st_mode & 07777) != 0)
        return ec = lastError(), false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        return ec = lastError(), false;
    return true;
}

} // namespace

bool fileId(const fs::path& path, FileId& id, std::error_code& ec) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ec = lastError(), false;
    id = idOf(st);
    ec.clear();
    return true;
}

void listFolder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each,
                std::error_code& ec) {
    ec.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        ec = lastError();
        return;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                ec = lastError();
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry out{fs::path(name), EntryKind::Unknown, name[0] == '.', false};
        out.kind = kindFromDirent(fd, *entry, out.link);
        each(out);
    }
}

void copyToNewFile(const fs::path& source, const fs::path& newFile,
                   const std::function<void()>& pump, std::error_code& ec) {
    ec.clear();
    // O_NONBLOCK keeps a FIFO posing as a file from hanging the run; it is refused below.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        return void(ec = lastError());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return void(ec = lastError());
    if (!S_ISREG(st.st_mode))
        return void(ec = std::make_error_code(std::errc::not_supported));
    Fd out(::open(newFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (out.get() < 0)
        return void(ec = lastError());
    bool ok = false;
    try {
        ok = copyContent(in.get(), out.get(), st.st_size, pump, ec) &&
             copyMetadata(out.get(), st, ec);
    } catch (...) { // the window's events raised: leave nothing half-written behind
        out.reset();
        ::unlink(newFile.c_str());
        throw;
    }
    if (::close(out.release()) != 0 && ok) {
        ec = lastError();
        ok = false;
    }
    if (!ok)
        ::unlink(newFile.c_str());
}

void replaceFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (::rename(from.c_str(), to.c_str()) != 0)
        ec = lastError();
}

bool isWritable(const fs::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

long currentProcessId() {
    return static_cast<long>(::getpid());
}

bool errorStreamIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::vector<fs::path> commandLineArguments(int argc, char** argv) {
    return std::vector<fs::path>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool processIsAlive(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string displayText(const fs::path& path) {
    return path.native();
}

fs::path pathFromNarrow(const std::string& bytes, bool /*utf8: bytes either way*/) {
    return fs::path(bytes);
}

} // namespace tandrel::platform
