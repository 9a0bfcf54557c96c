/*
 * Keeps a walk's folders as parent indexes and names, and opens any of them on demand. Roots hold
 * their whole path and keep their handle for the tree's life. Other folders are opened from the
 * nearest ancestor that is still open, and the handles are held in a small least-recently-used
 * cache. open looks in that cache first, then calls openDown. If the process runs out of
 * descriptors, open empties the cache, calls relieve and tries once more. Each child opened must
 * carry the id that the walk recorded for it.
 */
#include "join/copy/FolderTree.h"

#include "join/platform/PendingCopy.h"

#include <algorithm>

namespace tandrel {

FolderTree::FolderTree(platform::Follow follow)
    : openAtMost_(std::clamp<size_t>(platform::descriptorLimit() / 32, 4, 48)), follow_(follow) {}

FolderTree::Index FolderTree::addRoot(const fs::path& path, platform::FolderHandle handle) {
    const auto index = static_cast<Index>(nodes_.size());
    // A root's node records the id of the handle it was given, so children are checked against the
    // folder that is actually open.
    nodes_.push_back({kNoParent, path, handle.id()});
    roots_.push_back(std::make_shared<const platform::FolderHandle>(std::move(handle)));
    rootNodes_.push_back(index);
    return index;
}

FolderTree::Index FolderTree::add(Index parent, const fs::path& name, const platform::FileId& id) {
    nodes_.push_back({parent, name, id});
    return static_cast<Index>(nodes_.size() - 1);
}

fs::path FolderTree::path(Index i) const {
    return fs::path(pathText(i, false));
}

std::string FolderTree::pathBelowRoot(Index i, size_t count) const {
    std::vector<Index> chain;
    // The walk up stops before the root, whose name is never included, or after count names. For
    // root R/a/b/c with count 2, the result is "b/c/".
    for (Index n = i; nodes_[n].parent != kNoParent && chain.size() < count; n = nodes_[n].parent)
        chain.push_back(n);
    std::string text;
    for (auto n = chain.rbegin(); n != chain.rend(); ++n)
        text += platform::displayText(nodes_[*n].name) + "/";
    return text;
}

fs::path::string_type FolderTree::pathText(Index i, bool finalSeparator) const {
    std::vector<Index> chain;
    for (Index n = i; n != kNoParent; n = nodes_[n].parent)
        chain.push_back(n);
    // Reserves one unit for each name's separator, plus one for a final separator.
    size_t length = 1;
    for (Index n : chain)
        length += nodes_[n].name.native().size() + 1;
    fs::path::string_type text;
    text.reserve(length);
    const auto separate = [&text] {
        // Adds no separator after one that is already there, so a root such as "/" or "D:\" is not
        // doubled.
        if (!text.empty() && text.back() != fs::path::preferred_separator && text.back() != '/')
            text += fs::path::preferred_separator;
    };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        separate();
        text += nodes_[*it].name.native();
    }
    if (finalSeparator)
        separate();
    return text;
}

FolderTree::Handle FolderTree::cached(Index i) {
    // Every root is always open, and its handle is found by the root's position in rootNodes_.
    if (nodes_[i].parent == kNoParent) {
        const auto root = std::find(rootNodes_.begin(), rootNodes_.end(), i);
        return roots_[static_cast<size_t>(root - rootNodes_.begin())];
    }
    // A linear scan over the few cached folders, which also marks a hit as just used.
    for (Open& o : open_)
        if (o.node == i) {
            o.used = ++clock_;
            return o.handle;
        }
    return nullptr;
}

FolderTree::Handle FolderTree::keep(Index i, platform::FolderHandle handle) {
    // Evicts the least recently used folder. A caller still holding that shared handle keeps it
    // open, and only the tree's reference is dropped.
    if (open_.size() >= openAtMost_) {
        auto oldest =
            std::min_element(open_.begin(), open_.end(),
                             [](const Open& a, const Open& b) { return a.used < b.used; });
        open_.erase(oldest);
    }
    open_.push_back(
        {i, std::make_shared<const platform::FolderHandle>(std::move(handle)), ++clock_});
    return open_.back().handle;
}

FolderTree::Handle FolderTree::open(Index i, std::error_code& ec) {
    ec.clear();
    if (Handle handle = cached(i))
        return handle;
    Handle opened = openDown(i, ec);
    // A retry happens only when descriptors ran out and relieve is set. Clearing open_ first
    // releases the tree's own handles.
    if (opened || !platform::outOfDescriptors(ec) || !relieve)
        return opened;
    open_.clear();
    relieve();
    return openDown(i, ec);
}

FolderTree::Handle FolderTree::openDown(Index i, std::error_code& ec) {
    // Up to the nearest folder still open, then down again one name at a time.
    std::vector<Index> down{i};
    // Roots are always cached, so the climb ends at a root at the latest.
    while (!cached(nodes_[down.back()].parent))
        down.push_back(nodes_[down.back()].parent);
    Handle opened;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        const Handle parent = cached(nodes_[*it].parent);
        platform::FolderHandle child = parent->openChild(nodes_[*it].name, follow_, ec);
        // A folder replaced since the walk found it fails with FolderSwapped instead of being
        // used.
        if (!ec && child.id() != nodes_[*it].id)
            ec = platform::CopyError::FolderSwapped;
        // Levels opened before the failure stay in the cache.
        if (ec)
            return nullptr;
        opened = keep(*it, std::move(child));
    }
    return opened;
}

} // namespace tandrel
