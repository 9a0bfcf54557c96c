#pragma once
// The folders of a walk, each kept as its parent and its own name rather than as a whole path,
// so that memory grows with the number of folders and not with their depth. A folder is opened
// from the nearest ancestor still open, one name at a time, and must still be the folder the
// walk found there.

#include "join/platform/FolderHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class FolderTree {
public:
    using Index = std::uint32_t;
    static constexpr Index kNoParent = UINT32_MAX;

    // Whether a link met below a root is followed (sources) or refused (targets).
    explicit FolderTree(platform::Follow follow);
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // A folder named by its path; its handle is kept open for the tree's life.
    Index addRoot(const fs::path& path, platform::FolderHandle handle);
    Index add(Index parent, const fs::path& name, const platform::FileId& id);

    size_t size() const { return nodes_.size(); }
    Index parent(Index i) const { return nodes_[i].parent; }
    const platform::FileId& id(Index i) const { return nodes_[i].id; }
    // The folder's path for messages and for the list: its root's path and the names below it.
    fs::path path(Index i) const;
    // The same as text, with a separator at its end when asked; built in one piece, since a
    // path object splits its text into every one of its names.
    fs::path::string_type pathText(Index i, bool finalSeparator) const;
    // The last count names of the path from below i's root down to i (all of them if it holds
    // fewer), "/" after each, as UTF-8: what a filter pattern with "/" is matched against. It
    // costs count names, whatever the depth.
    std::string pathBelowRoot(Index i, size_t count) const;

    // The open folder i, or null with ec set. The tree keeps a few folders open; a caller (a copy
    // in flight) may keep one open longer by holding on to it.
    using Handle = std::shared_ptr<const platform::FolderHandle>;
    Handle open(Index i, std::error_code& ec);

    // Called when the process has no descriptor left, to wait until others close theirs (the
    // copies in flight); the folder is then opened again, with fewer kept open.
    std::function<void()> relieve;

private:
    struct Node {
        Index parent;
        fs::path name; // a root's whole path
        platform::FileId id;
    };
    struct Open {
        Index node;
        Handle handle;
        std::uint64_t used;
    };

    Handle cached(Index i);
    Handle keep(Index i, platform::FolderHandle handle);
    Handle openDown(Index i, std::error_code& ec);

    // Folders kept open between uses: a few dozen at most, fewer under a low descriptor limit.
    const size_t openAtMost_;
    platform::Follow follow_;
    std::vector<Node> nodes_;
    std::vector<Handle> roots_; // by root order
    std::vector<Index> rootNodes_;
    std::vector<Open> open_; // the most recently used folders below the roots
    std::uint64_t clock_ = 0;
};

} // namespace tandrel
