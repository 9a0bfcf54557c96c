#pragma once
// Copies one file the safe way: the copy gets the target's name only once it is complete, so
// that a target is always either its old or its complete new self. Source and target are reached
// through open folders; the target's name is never followed if it is a link.

#include "join/platform/FolderHandle.h"

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tandrel {

namespace fs = std::filesystem;

struct FileIdHash {
    size_t operator()(const platform::FileId& id) const {
        return std::hash<std::uint64_t>()(id.file * 31 + id.device);
    }
};
using FolderIdSet = std::unordered_set<platform::FileId, FileIdHash>;

class FileCopier {
public:
    // Why a copy failed, and whose fault it was.
    struct Failure {
        enum class Blame { Source, Target, TargetFolder } blame = Blame::Source;
        std::string reason;
        std::error_code code; // the system's, where it gave one
    };

    // What a copy that succeeded did.
    struct Done {
        bool replaced = false; // a file of that name was there and is replaced
        std::uint64_t bytes = 0;
        std::error_code metadataLost; // why its time could not be set; the copy is kept
    };

    // processEvents runs between chunks of a large file. It may throw; a copy cut short that
    // way leaves nothing behind, and the exception passes through copy().
    explicit FileCopier(std::function<void()> processEvents = {});

    // Copies the file sourceName of sourceFolder to targetName in targetFolder, replacing a file
    // there unless failIfExists. Returns false and says why when it fails; raises only what
    // processEvents raises. Safe to call from several threads at once; sweep() the target folder
    // first, on one thread. listedAsPlainFile: the folder's listing said a regular file, not a
    // link, so its type need not be looked up again before it is opened (it still is after).
    bool copy(const platform::FolderHandle& sourceFolder, const fs::path& sourceName,
              const platform::FolderHandle& targetFolder, const fs::path& targetName,
              bool failIfExists, Failure* failure = nullptr, bool listedAsPlainFile = false,
              Done* done = nullptr);
    // The same by paths (and with the sweep): both folders are opened by the paths' parents,
    // links followed.
    bool copy(const fs::path& source, const fs::path& target, bool failIfExists,
              std::string* reason = nullptr);

    // Removes the leftovers of dead processes from folder, the first time only, and never in a
    // protected folder.
    void sweep(const platform::FolderHandle& folder);
    // A folder that this run has just made holds no leftovers to look for.
    void noteNewFolder(const platform::FileId& folder) { swept_.insert(folder); }
    // A folder of a source: never swept, whatever leads there.
    void protectFolder(const platform::FileId& folder) { protected_.insert(folder); }
    void forgetProtected() { protected_.clear(); }
    // The folders of every entry of the run, taken before its first copy: nothing in or below
    // any of them is swept, not even for an earlier entry.
    void protectSources(FolderIdSet entries);

    // Temporary files are named "<prefix><process id>-<number><suffix>".
    static constexpr char kTempPrefix[] = ".tandrel-";
    static constexpr char kTempSuffix[] = ".part";

    // Whether name is one of this program's temporary files, and of which process.
    static bool isTempName(const std::string& name, long* pid = nullptr);

private:
    bool checkTarget(const platform::FileId& sourceId, const platform::FolderHandle& folder,
                     const fs::path& name, bool failIfExists, Failure& failure) const;
    static fs::path tempName();
    bool insideASource(const platform::FolderHandle& folder);

    std::function<void()> processEvents_;
    FolderIdSet swept_;     // folders looked at for leftovers, or made by this run
    FolderIdSet protected_; // source folders
    FolderIdSet sources_;   // every entry's folder
    std::unordered_map<platform::FileId, bool, FileIdHash> inside_; // folders looked up so far
};

// Copies one file; true when it succeeded. It raises no error and shows nothing.
bool CopyOneFile(const fs::path& source, const fs::path& target, bool failIfExists);

} // namespace tandrel
