// What the pending copy shares on every system: its own failure codes.

#include "join/platform/PendingCopy.h"

#include <string>

namespace tandrel::platform {

namespace {

// Supplies the messages for the copy errors: each CopyError value maps to a fixed text.
class CopyErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "copy"; }
    std::string message(int value) const override {
        switch (static_cast<CopyError>(value)) {
        case CopyError::NotRegular:
            return "not a regular file";
        case CopyError::Swapped:
            return "the file was replaced while it was being copied";
        case CopyError::FolderSwapped:
            return "the folder was replaced while the run was at work";
        case CopyError::ForeignFolder:
            return "the new folder was replaced by another user's folder";
        case CopyError::OldFolder:
            return "the new folder was replaced by another folder";
        case CopyError::FolderGone:
            return "the folder has been removed";
        case CopyError::SharedFolder:
            return "other users may write the folder";
        case CopyError::Locked:
            return "another undo is running there, or an undoable run";
        case CopyError::Changed:
            return "changed while it was copied";
        }
        // A value outside the enumeration still gets a message.
        return "copy error";
    }
};

} // namespace

std::error_code make_error_code(CopyError e) {
    // A single static category object is needed because std::error_code compares categories by
    // address, which comparisons against CopyError values depend on.
    static const CopyErrorCategory category;
    return {static_cast<int>(e), category};
}

} // namespace tandrel::platform
