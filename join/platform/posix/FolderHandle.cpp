// Open folders on POSIX: descriptors and the *at calls.

#include "join/platform/FolderHandle.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/posix/MountType.h"
#include "join/platform/posix/ProcSelfFd.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#endif

namespace tandrel::platform {

namespace {

ChildInfo::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return ChildInfo::Kind::File;
    if (S_ISDIR(mode))
        return ChildInfo::Kind::Folder;
    return S_ISLNK(mode) ? ChildInfo::Kind::Link : ChildInfo::Kind::Other;
}

EntryKind entryKind(int dirFd, const dirent& entry, bool& link) {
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
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Unknown;
    link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(dirFd, entry.d_name, &st, 0) != 0)
        return EntryKind::Unknown; // a dangling link or one we may not follow
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

// What a folder just made shows of itself: its owner, mode, links and, where told, its birth.
struct NewFolder {
    uid_t owner = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    bool born = false;
    std::int64_t bornAt = 0; // seconds
};

// Looks at the folder fd, or at what stands under name in the folder fd (links not followed).
bool lookAtNew(int fd, NewFolder& made, const char* name = "") {
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx sx {};
    const int flags = *name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH;
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        made = {sx.stx_uid, sx.stx_mode, sx.stx_nlink, (sx.stx_mask & STATX_BTIME) != 0,
                sx.stx_btime.tv_sec};
        return true;
    }
    if (errno != ENOSYS)
        return false;
#endif
    struct stat st {};
    if ((*name ? ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat(fd, &st)) != 0)
        return false;
    made = {st.st_uid, st.st_mode, st.st_nlink};
    return true;
}

// File systems whose owners are not the kernel's own: stored by no owner (FAT, exFAT, NTFS
// through FUSE) or given by a server (NFS, SMB, 9p, FUSE). There a new folder may belong to
// the mount's owner (the destination folder's) or, for root on NFS, to the anonymous user.
bool ownersAreForeign(int fd) {
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:     // FAT
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS
    case 0x7366746e: // ntfs3
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x01021997: // 9p
    case 0x65735546: // FUSE
        return true;
    }
#else
    (void)fd;
#endif
    return false;
}

// Whether a folder of owner in the folder parentFd (whose status is parent) is the running
// user's own, or as good as that on a file system whose owners are not the kernel's.
bool ownedBySelf(uid_t owner, int parentFd, const struct stat& parent) {
    const uid_t self = ::geteuid(); // not kept: a process may change who it is
    return owner == self || (ownersAreForeign(parentFd) &&
                             (owner == parent.st_uid || (self == 0 && owner == 65534)));
}

// Why the folder opened is not the one mkdirat made a moment before in parentFd, if it is not:
// one of another user, one that holds folders already, or one born well before the parent last
// changed (the parent's time is the file system's own clock, so a server's skew cannot mislead
// it). A folder born within that margin cannot be told by its age: the caller also checks that
// it is none the run made.
std::error_code notTheNewFolder(const NewFolder& made, int parentFd) {
    // Seconds: far more than the moment between the two looks, even on a loaded machine whose
    // copies touch the parent meanwhile; far less than the age of a folder moved in.
    constexpr std::int64_t kBornBefore = 30;
    struct stat parent {};
    if (::fstat(parentFd, &parent) != 0)
        return lastError();
    if (!ownedBySelf(made.owner, parentFd, parent))
        return CopyError::ForeignFolder;
    if (made.links > 2 || (made.born && made.bornAt + kBornBefore < parent.st_mtim.tv_sec))
        return CopyError::OldFolder;
    return {};
}

// Why the folder mkdirat made a moment before as name in parentFd could not be opened (opened
// says why): only what the file system shows under the name now tells. Nothing, or something else
// than a new folder of the running user's, was swapped in; the run's own folder keeps the
// system's reason (one its owner may not read: "Permission denied").
std::error_code whyNotOpened(int parentFd, const fs::path& name, const std::error_code& opened) {
    NewFolder there;
    if (!lookAtNew(parentFd, there, name.c_str()) || !S_ISDIR(there.mode))
        return CopyError::FolderSwapped;
    const std::error_code other = notTheNewFolder(there, parentFd);
    return other ? other : opened;
}

} // namespace

FolderHandle::FolderHandle() = default;

FolderHandle::~FolderHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), id_(other.id_), mode_(other.mode_) {
    other.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        path_ = std::move(other.path_);
        id_ = other.id_;
        mode_ = other.mode_;
    }
    return *this;
}

bool FolderHandle::valid() const {
    return fd_ >= 0;
}

FolderHandle FolderHandle::open(const fs::path& path, std::error_code& ec) {
    FolderHandle folder;
    ec.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return folder;
    }
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (folder.fd_ < 0 || ::fstat(folder.fd_, &st) != 0) {
        ec = lastError();
        return FolderHandle();
    }
    folder.id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    folder.mode_ = st.st_mode & 07777;
    return folder;
}

FolderHandle FolderHandle::openChild(const fs::path& name, Follow follow,
                                     std::error_code& ec) const {
    ec.clear();
    FolderHandle child;
    const bool followLinks = follow == Follow::Links;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    child.fd_ = ::openat(fd_, name.c_str(), flags);
    if (child.fd_ < 0) {
        ec = lastError();
        // O_NOFOLLOW on a link says ELOOP, or ENOTDIR together with O_DIRECTORY on some systems.
        struct stat st {};
        if (!followLinks && (errno == ELOOP || errno == ENOTDIR) &&
            ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return child;
    }
    struct stat st {};
    if (::fstat(child.fd_, &st) != 0) {
        ec = lastError();
        return FolderHandle();
    }
    child.id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    child.mode_ = st.st_mode & 07777;
    return child;
}

FolderHandle FolderHandle::openParent(std::error_code& ec) const {
    return openChild("..", Follow::Links, ec);
}

FolderHandle FolderHandle::makeChild(const fs::path& name, unsigned mode, std::error_code& ec,
                                     std::error_code& modeEc) const {
    ec.clear();
    modeEc.clear();
    const mode_t wanted = static_cast<mode_t>(mode & 01777);
    if (::mkdirat(fd_, name.c_str(), wanted) != 0)
        return ec = lastError(), FolderHandle();
    // Another user may swap the new name for a link or a folder of theirs at any instant: the
    // folder is opened without following anything, checked to be the one just made, and changed
    // through its descriptor only.
    FolderHandle child = openChild(name, Follow::NoLinks, ec);
    NewFolder made;
    if (!ec && !lookAtNew(child.fd_, made))
        ec = lastError();
    else if (ec && ec != std::errc::too_many_symbolic_link_levels && !outOfDescriptors(ec))
        ec = whyNotOpened(fd_, name, ec); // a link there is said as such by the caller
    if (!ec)
        ec = notTheNewFolder(made, fd_);
    if (ec)
        return FolderHandle();
    child.mode_ = made.mode & 07777;
    // The umask may have taken the owner's bits away that the copy needs to fill the folder, or
    // the file system the sticky bit.
    if ((made.mode & 01777) == wanted)
        return child;
    if (::fchmod(child.fd_, wanted) != 0)
        modeEc = lastError();
    else
        child.mode_ = wanted | (made.mode & 06000);
    return child;
}

void FolderHandle::setMode(unsigned mode, std::error_code& ec) const {
    ec.clear();
    const mode_t wanted = static_cast<mode_t>((mode & 01777) | (mode_ & 02000));
    if (::fchmod(fd_, wanted) != 0)
        ec = lastError();
}

std::error_code FolderHandle::setSight(Sight) const {
    return {}; // the leading "." of the program's own names hides them here
}

std::error_code FolderHandle::checkOwnFolder(const fs::path& name) const {
    struct stat st {};
    struct stat parent {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        ::fstat(fd_, &parent) != 0 || ownedBySelf(st.st_uid, fd_, parent))
        return {};
    return CopyError::ForeignFolder;
}

FolderHandle::Trust FolderHandle::trust(const FolderHandle& top) const {
    struct stat st {};
    struct stat topSt {};
    if (::fstat(fd_, &st) != 0 || ::fstat(top.fd_, &topSt) != 0 ||
        !ownedBySelf(st.st_uid, top.fd_, topSt))
        return Trust::Foreign;
    return (st.st_mode & 022) != 0 && !ownersAreForeign(fd_) ? Trust::Shared : Trust::Own;
}

FolderHandle::Trust FolderHandle::trustFile(const fs::path& name, const FolderHandle& top) const {
    struct stat st {};
    struct stat topSt {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        ::fstat(top.fd_, &topSt) != 0 || !ownedBySelf(st.st_uid, top.fd_, topSt))
        return Trust::Foreign;
    return Trust::Own;
}

std::uint32_t FolderHandle::owner() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint32_t>(st.st_uid) : kUnknownOwner;
}

bool FolderHandle::isOwn(std::uint32_t owner) const {
    struct stat st {};
    if (owner == kUnknownOwner || ::fstat(fd_, &st) != 0)
        return false;
    return ownedBySelf(static_cast<uid_t>(owner), fd_, st);
}

bool FolderHandle::closedToOthers() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0))
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

ChildInfo FolderHandle::inspect(const fs::path& name, Follow follow, std::error_code& ec) const {
    const bool followLinks = follow == Follow::Links;
    ec.clear();
    ChildInfo info;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || followLinks)
            ec = lastError();
        return info;
    }
    info.kind = kindOf(st.st_mode);
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    info.mode = st.st_mode & 07777;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    info.changed = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    return info;
}

std::FILE* FolderHandle::openFile(const fs::path& name, Open how, std::error_code& ec) const {
    ec.clear();
    const bool append = how == Open::NewToAppend;
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK |
                      (append ? O_WRONLY | O_CREAT | O_EXCL | O_APPEND : O_RDONLY);
    const int fd = ::openat(fd_, name.c_str(), flags, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ec = fd < 0 ? lastError() : std::error_code(CopyError::NotRegular);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, append ? "a" : "r");
    if (!file) {
        ec = lastError();
        ::close(fd);
    }
    return file;
}

void FolderHandle::removeFolder(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0)
        ec = lastError();
}

void FolderHandle::move(const fs::path& name, const FolderHandle& to, const fs::path& toName,
                        Move how, std::error_code& ec) const {
    ec.clear();
    if (how == Move::Replace) {
        if (::renameat(fd_, name.c_str(), to.fd_, toName.c_str()) != 0)
            ec = lastError();
        return;
    }
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    const unsigned flags = how == Move::Exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(fd_, name.c_str(), to.fd_, toName.c_str(), flags) == 0)
        return;
    ec = lastError();
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return;
#endif
    ec = std::make_error_code(std::errc::operation_not_supported);
    if (how == Move::Exchange)
        return;
    // No renaming without replacing: a link and the removal of the old name, or, where the file
    // system has no links, a look that the name is free first.
    if (::linkat(fd_, name.c_str(), to.fd_, toName.c_str(), 0) == 0) {
        ec.clear();
        ::unlinkat(fd_, name.c_str(), 0);
        return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return void(ec = lastError());
    struct stat st {};
    if (::fstatat(to.fd_, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return void(ec = std::make_error_code(std::errc::file_exists));
    ec.clear();
    if (::renameat(fd_, name.c_str(), to.fd_, toName.c_str()) != 0)
        ec = lastError();
}

void FolderHandle::removeFile(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    if (::unlinkat(fd_, name.c_str(), 0) != 0)
        ec = lastError();
}

bool FolderHandle::mayWrite(const fs::path& name) const {
    // Only a refusal says no: a name that another run replaces at this instant may be missing
    // for a moment (FAT renames in two steps), and is no read-only file.
    return ::faccessat(fd_, name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) == 0 || errno != EACCES;
}

// The type the mount table gives the folder's mount, found by its device number: FUSE's own
// says what it serves by its subtype ("fuse.sshfs", "fuse.fusefat"), never by its magic number.
std::string mountType(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    const std::string device =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, number, field;
        if (!(fields >> id >> parent >> number) || number != device)
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        return type;
    }
    return {};
}

namespace {

constexpr std::int64_t kTwoSeconds = 2'000'000'000, kOneSecond = 1'000'000'000;
constexpr std::int64_t kTenMilliseconds = 10'000'000, kHundredNanoseconds = 100;

// A FUSE disk driver's step, by the subtype its mount gives ("fuse.fusefat", "fuseblk.exfat").
std::int64_t fuseTimeStep(int fd) {
    const std::string type = mountType(fd);
    const size_t dot = type.find('.');
    const std::string driver = dot == std::string::npos ? std::string() : type.substr(dot + 1);
    if (driver == "fusefat")
        return kTwoSeconds;
    if (driver == "exfat")
        return kTenMilliseconds;
    if (driver == "ntfs-3g" || driver == "lowntfs-3g" || driver == "ntfs")
        return kHundredNanoseconds;
    return 1;
}

} // namespace

std::int64_t FolderHandle::timeStep() const {
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd_, &fs) != 0)
        return 1;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44: // FAT (msdos, vfat)
        return kTwoSeconds;
    case 0x2011BAB0: // exFAT
        return kTenMilliseconds;
    case 0x5346544e: // NTFS
    case 0x7366746e: // ntfs3
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        return kHundredNanoseconds;
    case 0x482b: // HFS+
    case 0x4244: // HFS
        return kOneSecond;
    case 0x65735546: // FUSE
        return fuseTimeStep(fd_);
    }
#endif
    return 1;
}

bool FolderHandle::mayRead(const fs::path& name) const {
    return ::faccessat(fd_, name.c_str(), R_OK, AT_EACCESS) == 0;
}

namespace {

bool foldsByType(int fd) {
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x4d44:     // FAT (msdos, vfat)
        case 0x2011BAB0: // exFAT
        case 0xFF534D42: // CIFS
        case 0xFE534D42: // SMB2
            return true;
        }
    }
    int flags = 0;
    constexpr int kCaseFold = 0x40000000; // FS_CASEFOLD_FL, an ext4 or f2fs casefolded folder
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & kCaseFold) != 0;
#else
    (void)fd;
    return false;
#endif
}

std::string swapCase(std::string name) {
    for (char& c : name)
        c = (c >= 'a' && c <= 'z')   ? static_cast<char>(c - 32)
            : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32)
                                     : c;
    return name;
}

// Looks a name that is there up with its case swapped: found means the folder folds case.
// Sure only where a name with a letter is there; the first few entries are tried.
std::optional<NameCase> nameCaseByLooking(int folder) {
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::optional<NameCase> found;
    for (int tried = 0; !found && tried < 64; ++tried) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string swapped = swapCase(entry->d_name);
        struct stat st {};
        if (swapped != entry->d_name)
            found = ::fstatat(folder, swapped.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                        ? NameCase::Folded
                        : NameCase::Exact;
    }
    ::closedir(dir);
    return found;
}

} // namespace

FolderHandle::Ids FolderHandle::ids() const {
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd_, &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x4d44:     // FAT
        case 0x2011BAB0: // exFAT
        case 0x65735546: // FUSE
            return Ids::Passing;
        default:
            break;
        }
    }
#endif
    return Ids::Lasting;
}

std::uint64_t FolderHandle::largestFile() const {
    constexpr std::uint64_t kFat = 0xFFFFFFFFu; // sizes are 32-bit numbers there
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd_, &fs) != 0)
        return 0;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44: // FAT (msdos, vfat)
        return kFat;
    case 0x65735546: // FUSE: FAT through fusefat
        return mountType(fd_) == "fuse.fusefat" ? kFat : 0;
    }
#endif
    return 0;
}

NameCase FolderHandle::nameCase() const {
    if (foldsByType(fd_))
        return NameCase::Folded;
    if (const std::optional<NameCase> seen = nameCaseByLooking(fd_))
        return *seen;
    // A FUSE file system (fusefat, a mounted phone) says nothing of itself: ask it by a name of
    // the temporary pattern (number 0, which no copy takes), so a run killed here leaves only
    // what the sweep removes.
    const std::string name = ".tandrel-" + std::to_string(::getpid()) + "-0.part";
    const std::string upper = swapCase(name);
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return NameCase::Exact; // nothing new can be written here anyway
    ::close(fd);
    struct stat st {};
    const bool folded = ::fstatat(fd_, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(fd_, name.c_str(), 0);
    return folded ? NameCase::Folded : NameCase::Exact;
}

FolderHandle::Writer FolderHandle::writerOf(const fs::path& name) const {
    const int at = ::openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (at < 0 || ::fstat(at, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (at >= 0)
            ::close(at);
        return Writer::Unknown;
    }
    const int fd = ProcSelfFd::open(at, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(at);
    if (fd < 0)
        return Writer::Unknown;
    Writer writer = Writer::Gone;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        writer = errno == EWOULDBLOCK ? Writer::AtWork : Writer::Unknown;
    ::close(fd); // and with it the lock just taken
    return writer;
}

bool FolderHandle::isGone() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

bool FolderHandle::writable() const {
    return ::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool FolderHandle::takesNewNamesOnly() const {
#ifdef FS_IOC_GETFLAGS
    int flags = 0;
    return ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    return false;
#endif
}

void FolderHandle::setModified(const fs::path& name, const FileId& id, std::int64_t modified,
                               std::error_code& ec) const {
    ec.clear();
    const int at = ::openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return void(ec = lastError());
    struct stat st {};
    int fd = -1;
    if (::fstat(at, &st) != 0)
        ec = lastError();
    else if (!S_ISREG(st.st_mode))
        ec = CopyError::NotRegular; // never opened: a FIFO there feels nothing
    else if (FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} !=
             id)
        ec = CopyError::Swapped;
    else if ((fd = ProcSelfFd::open(at, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0)
        ec = lastError();
    ::close(at);
    if (fd < 0)
        return;
    constexpr std::int64_t kSecond = 1'000'000'000;
    const std::int64_t below = modified % kSecond < 0 ? 1 : 0; // seconds round down
    struct timespec times[2] = {st.st_atim, {}}; // as it was: FUSE drivers may take no UTIME_OMIT
    times[1].tv_sec = static_cast<time_t>(modified / kSecond - below);
    times[1].tv_nsec = static_cast<long>(modified % kSecond + below * kSecond);
    if (::futimens(fd, times) != 0)
        ec = lastError();
    ::close(fd);
}

bool FolderHandle::isImmutable(const fs::path& name) const {
#ifdef FS_IOC_GETFLAGS
    const int fd = ::openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return false; // only a regular file is ever opened, so a FIFO there feels nothing
    }
    if (fd < 0)
        return false;
    // The flags are read through a descriptor of the file itself, reached through the reference.
    const int file = ProcSelfFd::open(fd, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(fd);
    int flags = 0;
    const bool got = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (file >= 0)
        ::close(file);
    return got && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)name;
    return false;
#endif
}

void FolderHandle::list(const std::function<void(const FolderEntry&)>& each,
                        std::error_code& ec) const {
    ec.clear();
    // The stream takes a descriptor of its own (sharing this one's place, so it starts from the
    // beginning), so that this handle stays usable.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir)
        ::rewinddir(dir);
    if (!dir) {
        ec = lastError();
        if (fd >= 0)
            ::close(fd);
        return;
    }
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                ec = lastError();
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry out{fs::path(name), EntryKind::Unknown, name[0] == '.', false};
        out.kind = entryKind(fd_, *entry, out.link);
        each(out);
    }
}

} // namespace tandrel::platform
