#include "join/copy/StagedFolder.h"

#include "join/copy/FileCopier.h"
#include "join/copy/TreeRemoval.h"

namespace tandrel {

using platform::FolderHandle;

StagedFolder::StagedFolder(const FolderHandle& parent, fs::path name)
    : parent_(parent), name_(std::move(name)), hidden_(FileCopier::folderStageName()) {
    std::error_code ec, modeEc;
    // Only the run's own user may enter it until it is named: nothing in it is anybody's yet.
    folder_ = parent_.makeChild(hidden_, 0700, ec, modeEc);
    if (ec)
        return;
    id_ = folder_.id();
    folder_.setSight(FolderHandle::Sight::Hidden); // shown again when named
}

StagedFolder::~StagedFolder() {
    if (made() && !settled_) {
        std::error_code ec;
        const FolderHandle folder = parent_.openChild(hidden_, platform::Follow::NoLinks, ec);
        if (!ec && folder.id() == id_)
            folder.setSight(FolderHandle::Sight::Shown);
        name(ec);
    }
}

void StagedFolder::publish(unsigned mode, std::error_code& ec, std::error_code& modeEc) {
    modeEc.clear();
    settled_ = true; // named now or never: the run counts the copies by what this says
    // Changed through a handle checked to be the folder made, never through a link.
    const FolderHandle folder = parent_.openChild(hidden_, platform::Follow::NoLinks, ec);
    if (!ec && folder.id() != id_)
        ec = platform::CopyError::FolderSwapped;
    if (ec)
        return; // what has the hidden name now is not ours to name
    folder.setMode(mode, modeEc);
    folder.setSight(FolderHandle::Sight::Shown);
    name(ec);
    settled_ = true;
    if (ec == std::errc::file_exists || ec == std::errc::directory_not_empty) {
        ec = std::make_error_code(std::errc::file_exists);
        removal_ = removeTree(parent_, hidden_, id_);
    }
}

void StagedFolder::name(std::error_code& ec) {
    // Named only while the hidden name still holds the folder made.
    const platform::ChildInfo there = parent_.inspect(hidden_, platform::Follow::NoLinks, ec);
    if (!ec && (there.kind != platform::ChildInfo::Kind::Folder || there.id != id_))
        ec = platform::CopyError::FolderSwapped;
    if (!ec)
        parent_.move(hidden_, parent_, name_, FolderHandle::Move::NoReplace, ec);
    settled_ = !ec || ec == platform::CopyError::FolderSwapped;
}

} // namespace tandrel
