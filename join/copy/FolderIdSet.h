#pragma once
// A set of folders by identity: what a walk has met, where it must stop, what is protected.

#include "join/platform/Platform.h"

#include <functional>
#include <unordered_set>

namespace tandrel {

struct FileIdHash {
    size_t operator()(const platform::FileId& id) const {
        return std::hash<std::uint64_t>()(id.file * 31 + id.device);
    }
};
using FolderIdSet = std::unordered_set<platform::FileId, FileIdHash>;

} // namespace tandrel
