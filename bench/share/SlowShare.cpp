// A folder served through FUSE as a network share serves it: every request takes a set time, up
// to 64 are served at once (or one at a time, as a USB stick), there is no O_TMPFILE, and every
// request is counted. The bench puts sources and destinations on it; the tests use it for a
// destination that refuses to set modes and times.
//
//   tandrel-slow-share [--delay=MICROSECONDS] [--serial] [--refuse-setattr] [--server-checks]
//                      [--subtype=NAME] [--counts=FILE] BACKING MOUNTPOINT
//
// The mount's type is "fuse.slowshare"; --subtype=NAME makes it "fuse.NAME", and --subtype= a
// plain "fuse", as a FUSE client nobody lists would be.
//
// The kernel checks every request against the modes, and asks again for a folder's attributes
// after each change in it, a request each time. --server-checks leaves the checks to the
// backing folder instead, as an NFS or SMB server makes them while its client keeps the rights
// it was told: for the bench, run as root, where the checks pass anyway.
//
// It stays in the foreground until unmounted. SIGUSR1 writes the requests served so far to
// FILE ("total N", then one line for each kind); SIGUSR2 sets the counts back to zero.

#define FUSE_USE_VERSION 312
#include <fuse3/fuse.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Op {
    kGetattr,
    kReaddir,
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kRelease,
    kMkdir,
    kUnlink,
    kRmdir,
    kRename,
    kLink,
    kSymlink,
    kReadlink,
    kChmod,
    kChown,
    kUtimens,
    kTruncate,
    kStatfs,
    kFsync,
    kFlush,
    kAccess,
    kOpendir,
    kReleasedir,
    kOther,
    kOps
};
const char* const kOpNames[kOps] = {"getattr", "readdir", "open",     "create",     "read",
                                    "write",   "release", "mkdir",    "unlink",     "rmdir",
                                    "rename",  "link",    "symlink",  "readlink",   "chmod",
                                    "chown",   "utimens", "truncate", "statfs",     "fsync",
                                    "flush",   "access",  "opendir",  "releasedir", "other"};

struct Settings {
    long delayMicroseconds = 0;
    bool serial = false;
    bool refuseSetattr = false;
    bool serverChecks = false;
    std::string subtype = "slowshare";
    int countsFd = -1;
    int base = -1; // the backing folder
};
Settings settings;
std::atomic<unsigned long> counts[kOps];

// One request: counted, then delayed as a round trip to a server would be.
void request(Op op) {
    counts[op].fetch_add(1, std::memory_order_relaxed);
    if (settings.delayMicroseconds > 0) {
        timespec wait{settings.delayMicroseconds / 1000000,
                      (settings.delayMicroseconds % 1000000) * 1000};
        while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
        }
    }
}

// The path below the backing folder: "/" is the folder itself.
const char* rel(const char* path) {
    return path[1] ? path + 1 : ".";
}

int fail() {
    return -errno;
}

// Signal-safe: digits by hand, written with pwrite.
size_t put(char* at, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(at, text, n);
    return n;
}
size_t putNumber(char* at, unsigned long value) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (size_t i = 0; i < n; ++i)
        at[i] = digits[n - 1 - i];
    return n;
}

extern "C" void writeCounts(int) {
    if (settings.countsFd < 0)
        return;
    char text[2048];
    size_t at = 0;
    unsigned long total = 0;
    for (const auto& count : counts)
        total += count.load(std::memory_order_relaxed);
    at += put(text + at, "total ");
    at += putNumber(text + at, total);
    text[at++] = '\n';
    for (int op = 0; op < kOps; ++op) {
        at += put(text + at, kOpNames[op]);
        text[at++] = ' ';
        at += putNumber(text + at, counts[op].load(std::memory_order_relaxed));
        text[at++] = '\n';
    }
    (void)!ftruncate(settings.countsFd, 0);
    (void)!pwrite(settings.countsFd, text, at, 0);
}

extern "C" void resetCounts(int) {
    for (auto& count : counts)
        count.store(0, std::memory_order_relaxed);
}

// A reply that makes or changes a file carries its attributes, as FUSE's own replies and NFS's
// do. The library asks for them by a getattr of the same path right after, on the same thread:
// that is no request of its own, and neither counted nor delayed.
thread_local std::string carried;

int carrying(const char* path, int result) {
    if (result == 0)
        carried = path;
    return result;
}

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (path && carried == path)
        carried.clear();
    else
        request(kGetattr);
    const int r = fi ? fstat(static_cast<int>(fi->fh), st)
                     : fstatat(settings.base, rel(path), st, AT_SYMLINK_NOFOLLOW);
    return r == -1 ? fail() : 0;
}

int doAccess(const char* path, int mask) {
    request(kAccess);
    return faccessat(settings.base, rel(path), mask, AT_EACCESS) == -1 ? fail() : 0;
}

int doReadlink(const char* path, char* buffer, size_t size) {
    request(kReadlink);
    const ssize_t n = readlinkat(settings.base, rel(path), buffer, size - 1);
    if (n == -1)
        return fail();
    buffer[n] = '\0';
    return 0;
}

int doOpendir(const char* path, fuse_file_info* fi) {
    request(kOpendir);
    const int fd = openat(settings.base, rel(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd == -1)
        return fail();
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return fail();
    }
    fi->fh = reinterpret_cast<uintptr_t>(dir);
    return 0;
}

int doReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
              fuse_readdir_flags) {
    request(kReaddir);
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    if (offset == 0)
        rewinddir(dir);
    else
        seekdir(dir, offset);
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, telldir(dir), static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

int doReleasedir(const char*, fuse_file_info* fi) {
    request(kReleasedir);
    closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int doMkdir(const char* path, mode_t mode) {
    request(kMkdir);
    return carrying(path, mkdirat(settings.base, rel(path), mode) == -1 ? fail() : 0);
}

int doUnlink(const char* path) {
    request(kUnlink);
    return unlinkat(settings.base, rel(path), 0) == -1 ? fail() : 0;
}

int doRmdir(const char* path) {
    request(kRmdir);
    return unlinkat(settings.base, rel(path), AT_REMOVEDIR) == -1 ? fail() : 0;
}

int doSymlink(const char* target, const char* path) {
    request(kSymlink);
    return carrying(path, symlinkat(target, settings.base, rel(path)) == -1 ? fail() : 0);
}

int doRename(const char* from, const char* to, unsigned int flags) {
    request(kRename);
    return renameat2(settings.base, rel(from), settings.base, rel(to), flags) == -1 ? fail() : 0;
}

int doLink(const char* from, const char* to) {
    request(kLink);
    return carrying(to,
                    linkat(settings.base, rel(from), settings.base, rel(to), 0) == -1 ? fail() : 0);
}

int doChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    request(kChmod);
    if (settings.refuseSetattr)
        return -EPERM;
    const int r =
        fi ? fchmod(static_cast<int>(fi->fh), mode) : fchmodat(settings.base, rel(path), mode, 0);
    return carrying(path, r == -1 ? fail() : 0);
}

int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    request(kChown);
    if (settings.refuseSetattr)
        return -EPERM;
    const int r = fi ? fchown(static_cast<int>(fi->fh), uid, gid)
                     : fchownat(settings.base, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW);
    return carrying(path, r == -1 ? fail() : 0);
}

int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
    request(kTruncate);
    int r;
    if (fi) {
        r = ftruncate(static_cast<int>(fi->fh), size);
    } else {
        const int fd = openat(settings.base, rel(path), O_WRONLY | O_NOFOLLOW);
        if (fd == -1)
            return fail();
        r = ftruncate(fd, size);
        close(fd);
    }
    return carrying(path, r == -1 ? fail() : 0);
}

int doUtimens(const char* path, const timespec times[2], fuse_file_info* fi) {
    request(kUtimens);
    if (settings.refuseSetattr)
        return -EPERM;
    const int r = fi ? futimens(static_cast<int>(fi->fh), times)
                     : utimensat(settings.base, rel(path), times, AT_SYMLINK_NOFOLLOW);
    return carrying(path, r == -1 ? fail() : 0);
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    request(kCreate);
    const int fd = openat(settings.base, rel(path), fi->flags | O_NOFOLLOW, mode);
    if (fd == -1)
        return fail();
    fi->fh = static_cast<uint64_t>(fd);
    return carrying(path, 0);
}

int doOpen(const char* path, fuse_file_info* fi) {
    request(kOpen);
    const int fd = openat(settings.base, rel(path), fi->flags | O_NOFOLLOW);
    if (fd == -1)
        return fail();
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    request(kRead);
    const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n == -1 ? fail() : static_cast<int>(n);
}

int doWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    request(kWrite);
    const ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n == -1 ? fail() : static_cast<int>(n);
}

int doStatfs(const char*, struct statvfs* st) {
    request(kStatfs);
    return fstatvfs(settings.base, st) == -1 ? fail() : 0;
}

int doFlush(const char*, fuse_file_info*) {
    request(kFlush);
    return 0;
}

int doRelease(const char*, fuse_file_info* fi) {
    request(kRelease);
    close(static_cast<int>(fi->fh));
    return 0;
}

int doFsync(const char*, int dataOnly, fuse_file_info* fi) {
    request(kFsync);
    const int fd = static_cast<int>(fi->fh);
    return (dataOnly ? fdatasync(fd) : fsync(fd)) == -1 ? fail() : 0;
}

void* doInit(fuse_conn_info*, fuse_config* config) {
    config->use_ino = 1;     // the backing folder's inode numbers: links stay links
    config->nullpath_ok = 1; // open files are reached by their handle
    config->hard_remove = 1; // no .fuse_hidden files in the folder
    return nullptr;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = doInit;
    ops.getattr = doGetattr;
    ops.access = doAccess;
    ops.readlink = doReadlink;
    ops.opendir = doOpendir;
    ops.readdir = doReaddir;
    ops.releasedir = doReleasedir;
    ops.mkdir = doMkdir;
    ops.unlink = doUnlink;
    ops.rmdir = doRmdir;
    ops.symlink = doSymlink;
    ops.rename = doRename;
    ops.link = doLink;
    ops.chmod = doChmod;
    ops.chown = doChown;
    ops.truncate = doTruncate;
    ops.utimens = doUtimens;
    ops.create = doCreate;
    ops.open = doOpen;
    ops.read = doRead;
    ops.write = doWrite;
    ops.statfs = doStatfs;
    ops.flush = doFlush;
    ops.release = doRelease;
    ops.fsync = doFsync;
    return ops;
}

int usage() {
    std::fprintf(stderr, "usage: tandrel-slow-share [--delay=MICROSECONDS] [--serial] "
                         "[--refuse-setattr] [--server-checks] [--subtype=NAME] "
                         "[--counts=FILE] BACKING MOUNTPOINT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string backing, mountpoint;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--delay=", 0) == 0) {
            settings.delayMicroseconds = std::atol(arg.c_str() + 8);
        } else if (arg == "--serial") {
            settings.serial = true;
        } else if (arg == "--refuse-setattr") {
            settings.refuseSetattr = true;
        } else if (arg == "--server-checks") {
            settings.serverChecks = true;
        } else if (arg.rfind("--subtype=", 0) == 0) {
            settings.subtype = arg.substr(10);
        } else if (arg.rfind("--counts=", 0) == 0) {
            settings.countsFd =
                open(arg.c_str() + 9, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (settings.countsFd == -1)
                return std::perror(arg.c_str() + 9), 1;
        } else if (backing.empty()) {
            backing = arg;
        } else if (mountpoint.empty()) {
            mountpoint = arg;
        } else {
            return usage();
        }
    }
    if (mountpoint.empty())
        return usage();
    settings.base = open(backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (settings.base == -1)
        return std::perror(backing.c_str()), 1;
    std::signal(SIGUSR1, writeCounts);
    std::signal(SIGUSR2, resetCounts);
    umask(0); // the modes asked for are the modes made: the caller's umask was applied already

    // Anyone may use it (the tests run as an ordinary user too); the kernel checks the modes.
    const std::string subtype = "subtype=" + settings.subtype;
    const char* fuseArgs[] = {argv[0], "-o",
                              settings.serverChecks
                                  ? "allow_other,fsname=slowshare"
                                  : "allow_other,default_permissions,fsname=slowshare",
                              "-o", subtype.c_str()};
    fuse_args args = FUSE_ARGS_INIT(settings.subtype.empty() ? 3 : 5, const_cast<char**>(fuseArgs));
    const fuse_operations ops = operations();
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs || fuse_mount(fs, mountpoint.c_str()) != 0)
        return 1;
    fuse_set_signal_handlers(fuse_get_session(fs));
    int status;
    if (settings.serial) {
        status = fuse_loop(fs);
    } else {
        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, 64);
        fuse_loop_cfg_set_idle_threads(config, 64);
        status = fuse_loop_mt(fs, config);
        fuse_loop_cfg_destroy(config);
    }
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    return status == 0 ? 0 : 1;
}
