#include "join/FolderIdentity.h"

#include "join/Platform.h"

namespace tandrel {

namespace {

// Whether id is that of start or of any folder above it, walking up start's lexical parents.
bool chainHolds(const fs::path& start, const platform::FileId& id) {
    std::error_code ec;
    for (fs::path p = start; !p.empty(); p = p.parent_path()) {
        platform::FileId other;
        if (platform::fileId(p, other, ec) && other == id)
            return true;
        if (p == p.parent_path())
            break;
    }
    return false;
}

} // namespace

bool isLinkToAncestor(const fs::path& path) {
    std::error_code ec;
    platform::FileId id;
    if (!platform::fileId(path, id, ec))
        return false;
    fs::path self = fs::absolute(path, ec);
    if (ec)
        return false;
    if (!self.has_filename()) // "/a/b/" names /a/b itself
        self = self.parent_path();
    return chainHolds(self.parent_path(), id);
}

bool isSameOrInside(const fs::path& folder, const fs::path& tree) {
    std::error_code ec;
    platform::FileId treeId;
    if (!platform::fileId(tree, treeId, ec))
        return false;
    const fs::path real = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    return chainHolds(real, treeId);
}

} // namespace tandrel
