#pragma once
// The register of a run's folders that are swept of leftover temporary files, and of those that
// never are: the sources, whatever leads there. It lives on the walking thread.

#include "join/copy/FolderIdSet.h"
#include "join/copy/LeftoverNote.h"
#include "join/platform/FolderHandle.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class LeftoverSweep {
public:
    // Removes the leftovers of dead writers from folder (temporary files, stages with the
    // temporary files in them, hidden folders under way), the first time only, and never in a
    // protected folder or below a source. Only what is the running user's own, all of it, in a
    // folder no other user could have put it in: anything else stays, and a note says so once
    // for the folder (shown names it; without it the notes name only what was found).
    void sweep(const platform::FolderHandle& folder, const std::function<fs::path()>& shown = {});
    // What the sweeps left alone, and why, since last asked.
    std::vector<LeftoverNote> takeNotes();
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
    enum class Found { Temporary, Stage, Folder };
    bool insideASource(const platform::FolderHandle& folder);
    // Removes what was found under name, if it is the running user's own: else why it stays.
    static std::optional<LeftoverNote> take(const platform::FolderHandle& folder,
                                            const fs::path& name, Found found,
                                            const std::function<fs::path(const fs::path&)>& shown);

    FolderIdSet swept_;     // folders looked at for leftovers, or made by this run
    FolderIdSet protected_; // source folders
    FolderIdSet sources_;   // every entry's folder
    std::unordered_map<platform::FileId, bool, FileIdHash> inside_; // folders looked up so far
    std::vector<LeftoverNote> notes_; // one for each folder where something stayed, up to a few
    std::uint64_t notesLeftOut_ = 0;  // the folders beyond those
};

} // namespace tandrel
