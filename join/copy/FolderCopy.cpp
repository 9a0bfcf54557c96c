#include "join/copy/FolderCopy.h"

#include "join/copy/FolderPaths.h"
#include "join/copy/JoinError.h"
#include "join/copy/StagedFolder.h"

#include <optional>

namespace tandrel {

namespace {

using platform::ChildInfo;
using platform::FolderHandle;
using platform::Follow;

[[noreturn]] void throwNotOpened(const fs::path& folder, const std::error_code& ec) {
    throw JoinError((isNameTooLong(ec) ? kNameTooLong : "Path not found") +
                    (": " + platform::displayText(folder)));
}

// A source that cannot be opened is said as the window says it, and kept as the failure it is,
// as files-only mode keeps it.
FolderHandle openSource(const fs::path& source) {
    std::error_code ec;
    FolderHandle folder = source.empty() ? FolderHandle() : FolderHandle::open(source, ec);
    if (!source.empty() && !ec)
        return folder;
    const bool missing = source.empty() || ec == std::errc::no_such_file_or_directory ||
                         ec == std::errc::not_a_directory;
    const std::string said = (isNameTooLong(ec) ? kNameTooLong : "Path not found") +
                             (": " + platform::displayText(source));
    if (missing)
        throw JoinError(
            said,
            {CopyFailures::Kind::SourceNotFound, source, "source folder not found", {}, 1, ec});
    throw JoinError(said, {CopyFailures::Kind::FolderUnreadable,
                           source,
                           isNameTooLong(ec) ? kNameTooLong : kCannotReadFolder + ec.message(),
                           {},
                           1,
                           ec});
}

fs::path sourceFolderName(const fs::path& source) {
    fs::path name = lastFolderName(source);
    if (name.empty())
        throw JoinError("cannot copy the root of a drive as a folder of its own name: " +
                        platform::displayText(source));
    return name;
}

// The folder of the source's name in the destination, made when missing (a dry run only looks);
// never a link.
FolderHandle openTarget(const FolderHandle& destination, const fs::path& name, unsigned mode,
                        RunState& run, const fs::path& shown, RunKind kind) {
    std::error_code ec;
    std::error_code makeEc; // why it could not be made says more than why it is not there
    if (kind == RunKind::Real) {
        FolderHandle made = makeNewFolder(run, destination, name, name, mode, ec);
        if (made.valid()) {
            run.sweep->noteNewFolder(made.id());
            return made;
        }
        if (isReplacedFolder(ec)) // nothing goes into a folder that is not the run's own
            throw JoinError(ec.message() + ": " + platform::displayText(shown));
        makeEc = ec == std::errc::file_exists ? std::error_code() : ec;
    }
    FolderHandle target = destination.openChild(name, Follow::NoLinks, ec);
    if (ec && makeEc)
        ec = makeEc;
    if (ec == std::errc::too_many_symbolic_link_levels)
        throw JoinError("a link stands in the folder's place: " + platform::displayText(shown));
    if (ec && !(kind == RunKind::Dry && ec == std::errc::no_such_file_or_directory))
        throw JoinError("cannot create folder: " + platform::displayText(shown) + ": " +
                        ec.message());
    return target;
}

// Onto a share, a folder the entry makes anew is filled under a hidden name and named once
// complete: its copies then need no rename each. An undoable run makes it in the open, as its
// journal expects.
void stageOnAShare(std::optional<StagedFolder>& staged, const FolderHandle& destination,
                   const fs::path& shown, const fs::path& name, const ChildInfo& there,
                   RunState& run, RunKind kind) {
    if (kind != RunKind::Real || run.journal || there.kind != ChildInfo::Kind::None ||
        destination.storage() != FolderHandle::Storage::Remote)
        return;
    run.sweep->sweep(destination, [&] { return shown; }); // the hidden folders of killed runs
    staged.emplace(destination, name);
    if (!staged->made())
        return staged.reset();
    run.made.insert(staged->id());
    run.sweep->noteNewFolder(staged->id());
}

// Why a folder whose name another took holds no copy: its own were removed, or what was not.
std::string takenName(const StagedFolder& staged, const fs::path& hidden, std::uint64_t copies) {
    const TreeRemoval& removal = staged.removal();
    std::string why = "something took the folder's name while it was copied; its " +
                      std::to_string(copies) + (copies == 1 ? " copy" : " copies");
    if (removal.whole)
        return why + (copies == 1 ? " was" : " were") + " removed";
    why += " could not all be removed and stay in " + platform::displayText(hidden);
    if (!removal.foreign.empty())
        why += ": " + platform::displayText(hidden.parent_path() / removal.foreign) +
               " belongs to user " + std::to_string(removal.owner) + ", not to the running user";
    return why;
}

// Names the staged folder once its copies have all ended (before: the tally until they began).
// A folder that cannot be named brought none of them to the destination: they are counted as
// not copied, and the folder as not created.
void publish(StagedFolder& staged, unsigned mode, RunState& run, const CopyPipeline::Tally& before,
             const JoinOptions& options, CopyFailures& failures, const fs::path& shown) {
    std::error_code ec, modeEc;
    staged.publish(mode, ec, modeEc);
    if (modeEc)
        run.pipeline->countMetadataLost();
    if (!ec)
        return;
    const CopyPipeline::Tally copies = run.pipeline->since(before);
    run.pipeline->takeBack(copies);
    if (options.events)
        options.events->takenBack(shown, copies);
    const std::uint64_t written = copies.copied + copies.replaced + copies.keptBoth;
    const fs::path hidden = shown.parent_path() / staged.hiddenName();
    failures.add(CopyFailures::Kind::FolderNotCreated, shown,
                 ec == std::errc::file_exists
                     ? takenName(staged, hidden, written)
                     : "cannot create folder: " + ec.message() +
                           "; its copies did not take their names and count as not copied",
                 {}, ec);
}

} // namespace

void CopyFolder(const fs::path& source, const fs::path& destination, const JoinOptions& options,
                RunState& run) {
    FolderHandle from = openSource(source);
    const fs::path name = sourceFolderName(source);
    std::error_code ec;
    const FolderHandle to = FolderHandle::open(destination, ec);
    if (ec)
        throwNotOpened(destination, ec);
    const FolderIdSet stopAt = folderAndAncestors(to);
    const ChildInfo there = to.inspect(name, Follow::NoLinks, ec);
    if (stopAt.count(from.id()) || (there.kind == ChildInfo::Kind::Folder && there.id == from.id()))
        throw JoinError("cannot copy a folder into itself: " + platform::displayText(source),
                        {CopyFailures::Kind::FolderSkipped,
                         source,
                         "cannot copy a folder into itself",
                         {},
                         1,
                         {}});
    const unsigned mode = folderMode(from.mode(), platform::fileCreationMask());
    run.sweep->forgetProtected();
    CopyFailures failures;
    std::optional<StagedFolder> staged;
    stageOnAShare(staged, to, destination, name, there, run, options.policy.run);
    const CopyPipeline::Tally before = staged ? run.pipeline->tally() : CopyPipeline::Tally();
    JoinOptions entryOptions = options;
    if (staged)
        entryOptions.naming = platform::Naming::Own;
    TreeJoin copy(entryOptions, run, failures);
    copy.addRoot(source, std::move(from));
    const fs::path targetPath = withFinalSeparator(destination) / name;
    copy.run(targetPath,
             staged ? staged->take()
                    : openTarget(to, name, mode, run, targetPath, options.policy.run),
             &stopAt);
    copy.finish(run.pump); // the entry's copies all end before its report
    if (staged)
        publish(*staged, mode, run, before, options, failures, targetPath);
    if (!failures.empty())
        throw JoinError(std::move(failures));
}

} // namespace tandrel
