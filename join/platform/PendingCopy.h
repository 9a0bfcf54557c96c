#pragma once
// A copy of a file (its content, permission bits and modification time) that nobody sees until
// it is given its name. Where the system can make nameless files it has no name at all until
// then; elsewhere it lies under a hidden temporary name. A copy that is never named is removed.
// Source and copy are both reached through folder handles.

#include "join/platform/FolderHandle.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace tandrel::platform {

namespace fs = std::filesystem;

// Failures of a copy that the system has no code for.
enum class CopyError {
    NotRegular = 1, // a FIFO, socket, device or folder: never opened
    Swapped,        // the file opened is not the one listed
    FolderSwapped,  // a folder of the walk is no longer the one found there
    ForeignFolder,  // a folder just made was replaced by another user's folder
    OldFolder,      // a folder just made was replaced by one that was there before
    FolderGone,     // the folder to write in has been removed
    SharedFolder,   // a folder of the program's own that other users may write
    Locked,         // another process holds the lock of the destination's undo folder
    Changed,        // the file was written to while it was copied, and again while copied again
};
std::error_code make_error_code(CopyError e);

// What the source folder's listing said of a file: a regular file is looked up without following
// a link (one swapped in since is followed then, as links in sources are); anything else (a
// link) is looked up through it.
enum class Listed { PlainFile, Unsure };

// Whether the copy's own identity and time are wanted once it is made (an undo journal records
// them); each costs a request to a share, so they are asked for only then.
enum class CopyFacts { Unneeded, Wanted };

// Where a copy lies while it is written: out of sight (nameless, or under a hidden temporary
// name) until it is given its name; or under its own name from the start, which saves a share
// the rename, for a folder that nobody sees until the run names it once it is complete.
enum class Naming { Pending, Own };

class PendingCopy {
public:
    PendingCopy() = default;
    ~PendingCopy();
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

    // Copies the regular file sourceName of sourceFolder (a link to one followed) into a new
    // file in folder; tempName is the name the copy has wherever it needs one (with Naming::Own,
    // its own name: file_exists when the name is taken). What is not a regular file is refused
    // before it is opened, and a file swapped for another between the look and the open is
    // refused after. A file written to while it is copied (its size or modification time
    // changed) is copied once more, and fails with CopyError::Changed when written to again.
    // pump runs between chunks of a large file.
    void create(const FolderHandle& sourceFolder, const fs::path& sourceName,
                const FolderHandle& folder, const fs::path& tempName,
                const std::function<void()>& pump, std::error_code& ec,
                Listed listed = Listed::Unsure, CopyFacts facts = CopyFacts::Unneeded,
                Naming naming = Naming::Pending);
    // Whether create() failed on the new file's side rather than on the source's.
    bool targetSide() const { return targetSide_; }
    // Identity of the file that create() opened, and its size then.
    FileId sourceId() const { return sourceId_; }
    std::uint64_t sourceSize() const { return sourceSize_; } // what was read, once copied
    // Why the copy's time (or other metadata) could not be set; its data is complete all the same.
    std::error_code metadataLost() const { return metadataLost_; }
    // Keeps a copy made under its own name (Naming::Own) where it is.
    void keep() { named_ = false; }
    // Gives the copy the name target; fails with file_exists when something has that name.
    void publish(const fs::path& target, std::error_code& ec);
    // Gives the copy the name target in place of what has it (a link there is replaced, never
    // followed), in one step.
    void replace(const fs::path& target, std::error_code& ec);
    // Gives the copy the name name in folder instead, on the same file system; file_exists when
    // something has that name.
    void publishIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec);
    // Gives the copy the name name in folder instead, on the same file system, in place of what
    // has it (a link there is replaced, never followed), in one step.
    void replaceIn(const FolderHandle& folder, const fs::path& name, std::error_code& ec);
    // The copy's own identity and modification time, once create() has made it with its facts
    // wanted.
    FileId copyId() const { return copyId_; }
    std::int64_t copyModified() const { return copyModified_; }

private:
    void discard();

    const FolderHandle* folder_ = nullptr;
    int fd_ = -1;        // the open, nameless file (POSIX)
    fs::path tempName_;  // inside folder_
    bool named_ = false; // the copy lies under tempName_
    FileId sourceId_;
    FileId copyId_;
    std::int64_t copyModified_ = 0;
    std::uint64_t sourceSize_ = 0;
    bool targetSide_ = false;
    std::error_code metadataLost_;
};

} // namespace tandrel::platform

namespace std {
template <> struct is_error_code_enum<tandrel::platform::CopyError> : true_type {};
} // namespace std
