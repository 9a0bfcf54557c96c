#pragma once
// Folders mode, where the later file wins under a same-name rule: the paths that the entries
// after the first of a folder name hold below that folder, and for each file the last entry that
// holds it. An earlier entry's file at such a path is superseded, as files-only mode supersedes
// the earlier files of a name. Kept compact, as files-only mode's names are: each folder and
// file is filed once, as its folder's number and its own name (by the destination's rule), so a
// path costs its last name, whatever its depth.

#include "join/copy/NameSet.h"

#include <cstdint>
#include <vector>

namespace tandrel {

class LaterPaths {
public:
    using Id = NameSet::Id;
    static constexpr Id kNone = UINT32_MAX;

    // Files names by rule from now on; only while the set is empty.
    void follow(platform::NameCase rule) { names_.follow(rule); }
    bool empty() const { return names_.size() == 0; }
    // The folder name in parent (kNone: the destination), filed anew where it is not yet.
    Id addFolder(Id parent, const platform::fs::path& name);
    // The folder name in parent as filed, or kNone.
    Id folder(Id parent, const platform::fs::path& name) const;
    // A file at name in folder that entry holds; entries are walked in their order.
    void addFile(Id folder, const platform::fs::path& name, size_t entry);
    // Whether an entry after entry holds a file at name in folder.
    bool takenAfter(Id folder, const platform::fs::path& name, size_t entry) const;

private:
    static NameSet::Text keyOf(Id parent, const platform::fs::path& name);

    NameSet names_;
    std::vector<std::uint32_t> lastEntry_; // by id: the last entry with a file there, or kNone
};

} // namespace tandrel
