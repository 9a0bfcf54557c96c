#pragma once
// An open folder. Everything below a folder the user named is reached through handles, one name
// at a time, so that a link swapped in while the run works cannot redirect a read or a write,
// and so that a tree deeper than the longest path the system takes is still reached. On Windows,
// which has no such calls, the handle holds the folder's path and every step checks for
// reparse points instead.

#include "join/platform/Platform.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tandrel::platform {

namespace fs = std::filesystem;

// Whether a step through a name follows a link found there.
enum class Follow { Links, NoLinks };

// An owner that cannot be told: never the running user.
inline constexpr std::uint32_t kUnknownOwner = 0xffffffffu;

// What stands under a name in a folder, links not followed.
struct ChildInfo {
    enum class Kind { None, File, Folder, Link, Other } kind = Kind::None;
    FileId id;                 // of the object itself (of the link, for a link)
    unsigned mode = 0;         // permission bits
    std::uint64_t size = 0;    // files only
    std::int64_t modified = 0; // last modification, in nanoseconds since 1970 (UTC)
    // Last change of content or attributes, rename included (ctime), which no user can set
    // back; 0 where the system does not tell (Windows).
    std::int64_t changed = 0;
    std::uint32_t owner = 0; // the user it belongs to (POSIX; 0 on Windows)
};

class FolderHandle {
public:
    FolderHandle();
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder that path names, links followed: a folder the user named himself.
    static FolderHandle open(const fs::path& path, std::error_code& ec);

    bool valid() const;
    FileId id() const { return id_; }
    unsigned mode() const { return mode_; } // permission bits

    // Opens the folder name inside this one. With Follow::NoLinks a link there is refused with
    // too_many_symbolic_link_levels and something else than a folder with not_a_directory.
    FolderHandle openChild(const fs::path& name, Follow follow, std::error_code& ec) const;
    // The folder that holds this one (the physical parent, not the one a link was followed from).
    FolderHandle openParent(std::error_code& ec) const;
    // Makes the folder name inside this one with the permission bits mode (sticky included) and
    // returns it open; file_exists when something has that name already. What is opened must be
    // the new folder: one of another user is refused with ForeignFolder, one that holds folders
    // or was born before the call with OldFolder (where the system tells), and nothing or
    // something else there with FolderSwapped; the new folder itself that cannot be opened (its
    // mode lacks its owner's read bit) keeps the system's reason. When its mode cannot be set,
    // the folder is still made and modeEc says why.
    FolderHandle makeChild(const fs::path& name, unsigned mode, std::error_code& ec,
                           std::error_code& modeEc) const;
    // Gives this folder the permission bits mode (sticky included). A set-group-ID bit it had
    // from its parent stays, as a folder made with mode would have it. Nothing on Windows.
    // mode() still says the bits the handle was opened with.
    void setMode(unsigned mode, std::error_code& ec) const;
    // ForeignFolder when the folder name (links not followed) belongs to another user than the
    // running one, by the rule makeChild applies; else nothing, whatever stands there.
    std::error_code checkOwnFolder(const fs::path& name) const;
    // Whether what the program finds under a name of its own may be acted on. This folder,
    // judged on its handle: Own when it belongs to the running user (where the file system keeps
    // no owners of its own, to top's owner, top being the destination) and no other user may
    // write it; Shared when it is the user's but others may write it; Foreign when it is another
    // user's. Where the file system keeps no owners, its permission bits say nothing either.
    enum class Trust { Own, Shared, Foreign };
    Trust trust(const FolderHandle& top) const;
    // The same for name in this folder, links not followed: Own only for a regular file of the
    // user's, by its owner alone (what lies in a folder of Own trust was put there by the user).
    Trust trustFile(const fs::path& name, const FolderHandle& top) const;
    // The user this folder belongs to, by its handle (0 on Windows; none when it cannot be told).
    std::uint32_t owner() const;
    // Whether a thing of owner (ChildInfo::owner, owner()) found in this folder counts as the
    // running user's: it is the running user's, or the file system keeps no owners of its own
    // (FAT, NTFS, shares, FUSE) and it is this folder's owner. Always on Windows.
    bool isOwn(std::uint32_t owner) const;
    // Whether no other user could have put a name into this folder, or swapped one, unseen: it
    // belongs to the running user or to root, and neither its group nor others may write in it,
    // or it is sticky (each name then stays its owner's). Always on Windows.
    bool closedToOthers() const;
    // What stands under name, links followed or not; kind None when nothing does.
    ChildInfo inspect(const fs::path& name, Follow follow, std::error_code& ec) const;
    // Whether the process that wrote the temporary file name still holds it: its lock says so
    // where the system has locks. Older programs locked the files they wrote; this one names
    // its writer and process space in the name instead.
    enum class Writer { Gone, AtWork, Unknown };
    Writer writerOf(const fs::path& name) const;
    // Removes the file name (never a folder); used for the program's own leftovers only.
    void removeFile(const fs::path& name, std::error_code& ec) const;
    // Opens the regular file name, never through a link: a new one (file_exists when the name is
    // taken) to append to, or an existing one to read. Null with ec set when it cannot.
    enum class Open { NewToAppend, ToRead };
    std::FILE* openFile(const fs::path& name, Open how, std::error_code& ec) const;
    // Removes the empty folder name (never a link); directory_not_empty when it holds anything.
    void removeFolder(const fs::path& name, std::error_code& ec) const;
    // Moves what stands under name (a link itself, never what it leads to) to toName in folder
    // to, on the same file system: Replace replaces what is there, NoReplace fails with
    // file_exists, Exchange swaps the two in one step (operation_not_supported where the file
    // system cannot, as FAT and Windows cannot).
    enum class Move { Replace, NoReplace, Exchange };
    void move(const fs::path& name, const FolderHandle& to, const fs::path& toName, Move how,
              std::error_code& ec) const;
    // Whether the current user may write the existing file name: false only when refused.
    bool mayWrite(const fs::path& name) const;
    // Whether the current user may read the file name (links followed), without opening it.
    bool mayRead(const fs::path& name) const;
    // How this folder tells names apart. Where its file system does not say, it is found out by
    // making a probe file of the program's own temporary pattern and removing it at once.
    NameCase nameCase() const;
    // Where the folder's file system keeps its files: on a server (NFS, SMB, 9p, a FUSE share, a
    // Windows network drive), where every request is a round trip, or here.
    enum class Storage { Local, Remote };
    Storage storage() const { return findStorage().storage; }
    // What storage() says, and from what: a type known for a disk's or a server's decides by
    // itself; any other (a FUSE mount, a file system not known here) is a share when even the
    // fastest of a few lookups through this handle takes longer than a local disk's answer.
    struct StorageFound {
        Storage storage = Storage::Local;
        std::string type;        // as the system names it ("ext4", "nfs4", "fuse"), if it does
        std::int64_t answer = 0; // the fastest lookup, in nanoseconds; 0 when none was timed
    };
    StorageFound findStorage() const;
    // Whether a file keeps its identity (FileId) for good here. FAT gives each file a number while
    // the system holds it in memory, and FUSE may give another at each mount: there a file is
    // known again by its size and time only.
    enum class Ids { Lasting, Passing };
    Ids ids() const;
    // The largest file, in bytes, that the folder's file system takes where its kind says so
    // (FAT: 4 GiB less a byte); 0 where no limit is known.
    std::uint64_t largestFile() const;
    // The step, in nanoseconds, of the modification times this folder's file system keeps, as
    // it says what it is: 2 s on FAT, 10 ms on exFAT, 100 ns on NTFS and SMB, 1 s on HFS+, 1
    // elsewhere. A time set here is stored on a step, the one below or the one above it.
    std::int64_t timeStep() const;
    // Whether this folder has been removed since it was opened (nothing can be made in it).
    bool isGone() const;
    // Whether new files can be made in this folder: the only test that may blame the folder.
    bool writable() const;
    // Whether this folder is marked append-only (or immutable): it takes new names, but none of
    // its names may be removed or replaced, not even a temporary one.
    bool takesNewNamesOnly() const;
    // Whether the file name is marked append-only or immutable, so nobody may replace it.
    bool isImmutable(const fs::path& name) const;
    // Gives the regular file name (never through a link) the modification time modified
    // (nanoseconds since 1970) through a handle of the file itself, if it is still the file id:
    // CopyError::Swapped when another stands there, NotRegular when no regular file does.
    void setModified(const fs::path& name, const FileId& id, std::int64_t modified,
                     std::error_code& ec) const;
    // Hides this folder of the program's own from Explorer, or shows it again: the hidden
    // attribute on Windows, set through a handle on the folder itself; nothing on POSIX, where
    // the leading "." of the program's names hides them. FolderSwapped when it is not there.
    enum class Sight { Shown, Hidden };
    std::error_code setSight(Sight sight) const;

    // Calls each() for every entry, in the order the file system gives them, with its kind
    // (links followed). A folder that cannot be listed sets ec and lists nothing.
    void list(const std::function<void(const FolderEntry&)>& each, std::error_code& ec) const;

    // The system's own reference, for the pending copy: a descriptor on POSIX, the folder's
    // path on Windows.
    int descriptor() const { return fd_; }
    const fs::path& path() const { return path_; }
    // A handle for a folder the Windows layer has looked at already (defined there only).
    static FolderHandle adopt(const fs::path& path, const FileId& id, unsigned mode);

private:
    int fd_ = -1;   // POSIX
    fs::path path_; // Windows
    FileId id_;
    unsigned mode_ = 0;
};

} // namespace tandrel::platform
