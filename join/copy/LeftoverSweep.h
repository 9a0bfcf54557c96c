#pragma once
// The register of a run's folders that are swept of leftover temporary files, and of those that
// never are: the sources, whatever leads there. It lives on the walking thread.

#include "join/copy/FolderIdSet.h"
#include "join/platform/FolderHandle.h"

#include <unordered_map>

namespace tandrel {

class LeftoverSweep {
public:
    // Removes the leftovers of dead writers from folder (temporary files, and stages with the
    // temporary files in them), the first time only, and never in a protected folder or below a
    // source.
    void sweep(const platform::FolderHandle& folder);
    // A folder that this run has just made holds no leftovers to look for.
    void noteNewFolder(const platform::FileId& folder) { swept_.insert(folder); }
    // A folder of a source: never swept, whatever leads there.
    void protectFolder(const platform::FileId& folder) { protected_.insert(folder); }
    void forgetProtected() { protected_.clear(); }
    // The folders of every entry of the run, taken before its first copy: nothing in or below
    // any of them is swept, not even for an earlier entry.
    void protectSources(FolderIdSet entries);

    // Whether a temporary file of the writer pid, started at start (0: not in the name), in the
    // process space space (0: not in the name), whose lock says writer, is a leftover that nobody
    // will ever finish.
    static bool isLeftover(platform::FolderHandle::Writer writer, long pid, std::uint64_t start,
                           std::uint64_t space = 0);

private:
    bool insideASource(const platform::FolderHandle& folder);

    FolderIdSet swept_;     // folders looked at for leftovers, or made by this run
    FolderIdSet protected_; // source folders
    FolderIdSet sources_;   // every entry's folder
    std::unordered_map<platform::FileId, bool, FileIdHash> inside_; // folders looked up so far
};

} // namespace tandrel
