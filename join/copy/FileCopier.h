#pragma once
// Copies one file the safe way: the copy gets the target's name only once it is complete, so
// that a target is always either its old or its complete new self. Source and target are reached
// through open folders; the target's name is never followed if it is a link.

#include "join/copy/CopyJob.h"
#include "join/platform/PendingCopy.h"

#include <functional>
#include <string>

namespace tandrel {

// Why no copy may take a name where there stands (a folder, a FIFO, a device); null where one
// may: nothing, a file, or a link, which is replaced itself.
const char* notAFileInTheWay(platform::ChildInfo::Kind there);

class FileCopier {
public:
    // processEvents runs between chunks of a large file. It may throw; a copy cut short that
    // way leaves nothing behind, and the exception passes through copy().
    explicit FileCopier(std::function<void()> processEvents = {});

    // Makes the copy that job describes. Raises only what processEvents raises. Safe to call
    // from several threads at once; sweep the target folder of leftovers first, on one thread.
    CopyOutcome copy(const CopyJob& job) const;

    // Temporary files are named "<prefix><process id>-<its start time>-<number>~<space><suffix>",
    // the space as 16 hex digits: the start time tells a writer from a later process that the
    // system gave the same id, and the space (platform::processSpace()) tells whether the two
    // name a process here at all. The name alone says who writes the file, so a copy takes no
    // lock, which on a share would cost a round trip to the server for every file.
    static constexpr char kTempPrefix[] = ".tandrel-";
    static constexpr char kTempSuffix[] = ".part";
    // A folder of a run's own where its copies are written before each moves to its name (see
    // StagingFolders), named as temporary files are but for this suffix.
    static constexpr char kStageSuffix[] = ".stage";
    static fs::path stageName();
    // A new folder of folders mode made under a hidden name, filled with copies under their own
    // names and given its own name once complete (see StagedFolder).
    static constexpr char kFolderStageSuffix[] = ".folder";
    static fs::path folderStageName();

    // Whether name is one of this program's temporary files, and of which process; start is 0
    // for a name of the older forms, without a start time, and space 0 for those without one.
    static bool isTempName(const std::string& name, long* pid = nullptr,
                           std::uint64_t* start = nullptr, std::uint64_t* space = nullptr);
    static bool isStageName(const std::string& name, long* pid = nullptr,
                            std::uint64_t* start = nullptr, std::uint64_t* space = nullptr);
    static bool isFolderStageName(const std::string& name, long* pid = nullptr,
                                  std::uint64_t* start = nullptr, std::uint64_t* space = nullptr);

private:
    static fs::path tempName();
    static fs::path writerName(const char* suffix);
    static bool isSpacedName(const std::string& name, const char* suffix, long* pid,
                             std::uint64_t* start, std::uint64_t* space);
    static bool isWriterName(const std::string& name, const std::string& suffix, long* pid,
                             std::uint64_t* start, std::uint64_t* space);
    // Where a same-name rule sends the copy; false when out is final: failed, or left out.
    static bool decide(const CopyJob& job, CopyOutcome& out, NameDecision& decision);
    static void takeSourceTime(const CopyJob& job, const platform::ChildInfo& source,
                               const NameDecision& decision, CopyOutcome& out);

    // Makes the copy under its own name in a staged folder; false when the copy must go the
    // usual way instead (the name is taken there), else out says how it ended.
    static bool makeInPlace(const CopyJob& job, CopyOutcome& out, platform::PendingCopy& pending,
                            const std::function<void()>& pump);
    static void publish(const CopyJob& job, platform::PendingCopy& pending, const fs::path& name,
                        std::error_code& ec);
    static bool journal(const CopyJob& job, CopyOutcome& out, const platform::PendingCopy& pending,
                        UndoJournal::Record::Kind kind, const std::string& kept);
    static void placed(const CopyJob& job, const CopyOutcome& out,
                       const platform::PendingCopy& pending, std::int64_t before);
    static void replaceKeeping(const CopyJob& job, CopyOutcome& out, platform::PendingCopy& pending,
                               std::error_code& ec);

    static constexpr int kRedecisions = 8; // writers racing for one free name
    // A replacement that could not be made undoable: out says why already.
    static inline const std::error_code kNotRecorded =
        std::make_error_code(std::errc::operation_canceled);

public:
    // Where a replaced file waits when the file system cannot trade two names in one step.
    static constexpr char kOldSuffix[] = ".old";

    std::function<void()> processEvents_;
};

} // namespace tandrel
