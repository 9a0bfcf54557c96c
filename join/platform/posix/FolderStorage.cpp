// Where a folder's files are kept: known from its file system's type where that says it, and
// found from how the file system answers where it does not (a FUSE mount of any name).

#include "join/platform/FolderHandle.h"

#include "join/platform/posix/MountType.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#endif

namespace tandrel::platform {

namespace {

// Longer than a local disk takes to answer a lookup (some microseconds; a FUSE disk driver some
// tens), shorter than a server across a network does (a tenth of a millisecond and more).
constexpr std::int64_t kShareAnswer = 100'000;
// The lookups timed at most. The first answer in a local disk's time ends them: one lookup
// delayed by a busy machine or a cold cache cannot make a disk a share.
constexpr int kLookups = 7;

enum class Kind { Local, Remote, Unknown };

#ifdef __linux__
// The shares FUSE serves under a subtype of their own: known before they are asked anything.
bool isListedFuseShare(const std::string& type) {
    static const char* const shares[] = {"fuse.sshfs",     "fuse.rclone",    "fuse.s3fs",
                                         "fuse.gcsfuse",   "fuse.glusterfs", "fuse.davfs",
                                         "fuse.curlftpfs", "fuse.ceph-fuse", "fuse.smbnetfs",
                                         "fuse.juicefs",   "fuse.gvfsd-fuse"};
    return std::find(std::begin(shares), std::end(shares), type) != std::end(shares);
}

Kind kindOf(unsigned long magic, const std::string& type) {
    switch (magic) {
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x01021997: // 9p
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
        return Kind::Remote;
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // F2FS
    case 0x2FC12FC1: // ZFS
    case 0xCA451A4E: // bcachefs
    case 0x794C7630: // overlayfs
    case 0x4d44:     // FAT
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS
    case 0x7366746e: // ntfs3
    case 0x482b:     // HFS+
    case 0x4244:     // HFS
        return Kind::Local;
    case 0x65735546: // FUSE: a share, a disk (a FAT or NTFS stick, a phone), or anything
        if (isListedFuseShare(type))
            return Kind::Remote;
        // A FUSE driver of a block device here: some take many requests in flight badly.
        return type.rfind("fuseblk", 0) == 0 ? Kind::Local : Kind::Unknown;
    }
    return Kind::Unknown;
}
#endif

// The fastest of a few lookups, through the folder's handle, of names that stand nowhere: a
// name never asked before is in no cache, so each lookup goes to wherever the files are.
std::int64_t fastestLookup(int fd) {
    static std::atomic<unsigned> asked{0};
    using Clock = std::chrono::steady_clock;
    std::int64_t fastest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < kLookups && fastest > kShareAnswer; ++i) {
        const std::string name = ".tandrel-lookup-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++asked) + "-" +
                                 std::to_string(Clock::now().time_since_epoch().count());
        struct stat st {};
        const Clock::time_point start = Clock::now();
        ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        const auto took =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
        fastest = std::min<std::int64_t>(fastest, std::max<std::int64_t>(1, took.count()));
    }
    return fastest;
}

} // namespace

FolderHandle::StorageFound FolderHandle::findStorage() const {
    StorageFound found;
    found.type = mountType(fd_);
    Kind kind = Kind::Unknown;
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd_, &fs) != 0)
        return found;
    kind = kindOf(static_cast<unsigned long>(fs.f_type), found.type);
#endif
    if (kind == Kind::Unknown) {
        found.answer = fastestLookup(fd_);
        kind = found.answer > kShareAnswer ? Kind::Remote : Kind::Local;
    }
    found.storage = kind == Kind::Remote ? Storage::Remote : Storage::Local;
    return found;
}

} // namespace tandrel::platform
