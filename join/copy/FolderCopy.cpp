#include "join/copy/FolderCopy.h"

#include "join/copy/CopyPipeline.h"
#include "join/copy/FileCopier.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/FolderTree.h"
#include "join/copy/FolderWalker.h"
#include "join/copy/JoinError.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"

namespace tandrel {

namespace {

using Kind = CopyFailures::Kind;
using platform::ChildInfo;
using platform::FolderHandle;

// A new folder has its source's permission bits less the umask, as a copy without kept modes
// has them, and always the owner's write and search bits so that the copy can fill it. It keeps
// a sticky bit (a shared folder stays safe to share), never a set-ID bit.
unsigned folderMode(unsigned sourceMode, unsigned mask) {
    return (sourceMode & 0777 & ~mask) | 0300 | (sourceMode & 01000);
}

// Everything one entry's copy needs: both trees, side by side (node i of one is node i of the
// other), the folders met so far, and what failed.
class TreeCopy {
public:
    TreeCopy(const fs::path& source, FolderHandle sourceRoot, FileCopier& copier,
             CopyPipeline& pipeline, bool overwrite, const std::function<void()>& pump,
             const PlanHook* plan, const PlanHook* handed)
        : copier_(copier), pipeline_(pipeline), overwrite_(overwrite), pump_(pump), plan_(plan),
          handed_(handed) {
        met_.insert(sourceRoot.id());
        copier_.protectFolder(sourceRoot.id());
        sources_.addRoot(source, std::move(sourceRoot));
        sources_.relieve = targets_.relieve = [this] { pipeline_.settle(pump_); };
    }

    // targetRoot is not valid in a dry run whose target folder does not exist yet.
    void run(const fs::path& targetPath, FolderHandle targetRoot, const FolderIdSet& stopAt) {
        stopAt_ = &stopAt;
        missing_.push_back(!targetRoot.valid());
        if (targetRoot.valid())
            nameCase_ = targetRoot.nameCase(plan_ ? FolderHandle::Probe::LookOnly
                                                  : FolderHandle::Probe::MayWrite);
        targets_.addRoot(targetPath, std::move(targetRoot));
        try {
            for (FolderTree::Index i = 0; i < sources_.size(); ++i)
                copyLevel(i);
        } catch (...) { // the window's events raised: the copies in flight end unheard
            pipeline_.drain({});
            throw;
        }
        // The entry's copies all end before its report.
        for (const CopyPipeline::Failure& f : pipeline_.drain(pump_))
            fileFailed(f.order, f.context, f.sourceName, f.why);
        failures_.settle();
    }

    const CopyFailures& failures() const { return failures_; }

private:
    void copyLevel(FolderTree::Index i);
    void enter(FolderTree::Index i, const FolderHandle& from, const FolderHandle* to,
               const platform::FolderEntry& entry);
    void plan(FolderTree::Index i, const FolderHandle* to, const fs::path& name,
              const ChildInfo& source);
    void fail(Kind kind, const fs::path& path, const std::string& reason,
              const fs::path& target = {}) {
        failures_.addAt(++order_, kind, path, reason, target);
    }
    void fileFailed(std::uint64_t order, FolderTree::Index i, const fs::path& name,
                    const FileCopier::Failure& why);
    bool leadsIntoTarget(const FolderHandle& from, const fs::path& name) const;
    void copyFile(FolderTree::Index i, const CopyPipeline::Handle& from,
                  const CopyPipeline::Handle& to, const platform::FolderEntry& entry);
    fs::path sourcePath(FolderTree::Index i, const fs::path& name) const {
        return withFinalSeparator(sources_.path(i)) / name;
    }
    fs::path targetPath(FolderTree::Index i, const fs::path& name) const {
        return withFinalSeparator(targets_.path(i)) / name;
    }

    FileCopier& copier_;
    CopyPipeline& pipeline_;
    std::uint64_t order_ = 0;
    bool overwrite_;
    const std::function<void()>& pump_;
    const PlanHook* plan_;   // a dry run: told of each file, nothing copied or made
    const PlanHook* handed_; // told of each file as it is handed to the copies
    const unsigned mask_ = platform::fileCreationMask();
    platform::NameCase nameCase_ = platform::NameCase::Exact; // the copy's file system's rule
    std::vector<bool> missing_; // by node: a dry run's target folder that is not there yet
    const FolderIdSet* stopAt_ = nullptr;
    FolderTree sources_{true};
    FolderTree targets_{false};
    FolderIdSet met_;
    CopyFailures failures_;
};

void TreeCopy::copyLevel(FolderTree::Index i) {
    std::error_code ec;
    const CopyPipeline::Handle from = sources_.open(i, ec);
    if (ec)
        return fail(Kind::FolderUnreadable, sources_.path(i),
                    "cannot read folder: " + ec.message());
    const CopyPipeline::Handle to = missing_[i] ? nullptr : targets_.open(i, ec);
    if (ec)
        return fail(Kind::FolderNotCreated, sources_.path(i), "cannot open folder: " + ec.message(),
                    targets_.path(i));
    std::vector<platform::FolderEntry> entries;
    from->list([&](const platform::FolderEntry& entry) { entries.push_back(entry); }, ec);
    if (ec)
        fail(Kind::FolderUnreadable, sources_.path(i), "cannot read folder: " + ec.message());
    if (!plan_)
        copier_.sweep(*to);
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind == platform::EntryKind::Folder)
            enter(i, *from, to.get(), entry);
        else
            copyFile(i, from, to, entry);
        if (pump_)
            pump_();
    }
    pipeline_.flush();
}

// A link in the source that leads into the copy itself would make the copy grow while it is made.
bool TreeCopy::leadsIntoTarget(const FolderHandle& from, const fs::path& name) const {
    std::error_code ec;
    const FolderHandle folder = from.openChild(name, true, ec);
    return !ec && folderAndAncestors(folder).count(targets_.id(0)) > 0;
}

void TreeCopy::enter(FolderTree::Index i, const FolderHandle& from, const FolderHandle* to,
                     const platform::FolderEntry& entry) {
    const fs::path& name = entry.name;
    std::error_code ec;
    const ChildInfo source = from.inspect(name, true, ec);
    if (ec || source.kind != ChildInfo::Kind::Folder)
        return fail(Kind::FolderUnreadable, sourcePath(i, name),
                    "cannot read folder: " + (ec ? ec.message() : "it has gone"));
    if (stopAt_->count(source.id) || (entry.link && leadsIntoTarget(from, name)))
        return fail(Kind::FolderSkipped, sourcePath(i, name), "cannot copy a folder into itself");
    if (!met_.insert(source.id).second)
        return fail(Kind::FolderSkipped, sourcePath(i, name),
                    "the folder was reached before through a link; not copied again");
    if (plan_)
        return plan(i, to, name, source);
    copier_.protectFolder(source.id);
    std::error_code modeEc;
    const FolderHandle made = to->makeChild(name, folderMode(source.mode, mask_), ec, modeEc);
    if (modeEc)
        pipeline_.countMetadataLost();
    if (ec == platform::CopyError::FolderSwapped)
        return fail(Kind::FolderNotCreated, sourcePath(i, name), ec.message(), targetPath(i, name));
    const ChildInfo target =
        made.valid() ? ChildInfo{ChildInfo::Kind::Folder, made.id()} : to->inspect(name, false, ec);
    std::string why;
    if (target.kind == ChildInfo::Kind::Link)
        why = "a link stands in the folder's place";
    else if (target.kind != ChildInfo::Kind::Folder)
        why = "cannot create folder: " + (target.kind == ChildInfo::Kind::None
                                              ? ec.message()
                                              : std::string("a file stands in its place"));
    else if (met_.count(target.id) || stopAt_->count(target.id))
        why = "cannot copy a folder into itself";
    if (!why.empty())
        return fail(Kind::FolderNotCreated, sourcePath(i, name), why, targetPath(i, name));
    if (made.valid())
        copier_.noteNewFolder(target.id);
    sources_.add(i, name, source.id);
    targets_.add(i, name, target.id);
    missing_.push_back(false);
}

// A dry run's folder: looked at where a real run would make it, and never made.
void TreeCopy::plan(FolderTree::Index i, const FolderHandle* to, const fs::path& name,
                    const ChildInfo& source) {
    std::error_code ec;
    const ChildInfo target = to ? to->inspect(name, false, ec) : ChildInfo();
    if (target.kind == ChildInfo::Kind::Link)
        return fail(Kind::FolderNotCreated, sourcePath(i, name),
                    "a link stands in the folder's place", targetPath(i, name));
    if (target.kind == ChildInfo::Kind::File || target.kind == ChildInfo::Kind::Other)
        return fail(Kind::FolderNotCreated, sourcePath(i, name),
                    "cannot create folder: a file stands in its place", targetPath(i, name));
    sources_.add(i, name, source.id);
    targets_.add(i, name, target.id);
    missing_.push_back(target.kind != ChildInfo::Kind::Folder);
}

void TreeCopy::copyFile(FolderTree::Index i, const CopyPipeline::Handle& from,
                        const CopyPipeline::Handle& to, const platform::FolderEntry& entry) {
    if (plan_) {
        std::error_code ec;
        const bool there = to && to->inspect(entry.name, false, ec).kind != ChildInfo::Kind::None;
        (*plan_)({there ? PlannedCopy::Action::Replace : PlannedCopy::Action::Copy,
                  sourcePath(i, entry.name),
                  targetPath(i, entry.name),
                  {}});
        return;
    }
    const bool plain = entry.kind == platform::EntryKind::File && !entry.link;
    if (handed_)
        (*handed_)(
            {PlannedCopy::Action::Copy, sourcePath(i, entry.name), targetPath(i, entry.name), {}});
    pipeline_.submit({from, entry.name, to, entry.name, !overwrite_, plain, ++order_, i, nameCase_},
                     pump_);
}

void TreeCopy::fileFailed(std::uint64_t order, FolderTree::Index i, const fs::path& name,
                          const FileCopier::Failure& why) {
    using Blame = FileCopier::Failure::Blame;
    if (why.blame == Blame::TargetFolder)
        failures_.addAt(order, Kind::File, sourcePath(i, name),
                        "the folder cannot be written: " + why.reason, targets_.path(i));
    else
        failures_.addAt(order, Kind::File, sourcePath(i, name), why.reason,
                        why.blame == Blame::Target ? targetPath(i, name) : fs::path());
}

[[noreturn]] void throwNotOpened(const fs::path& folder, const std::error_code& ec) {
    throw JoinError((isNameTooLong(ec) ? kNameTooLong : "Path not found") +
                    (": " + platform::displayText(folder)));
}

FolderHandle openSource(const fs::path& source) {
    std::error_code ec;
    FolderHandle folder = source.empty() ? FolderHandle() : FolderHandle::open(source, ec);
    if (source.empty() || ec)
        throwNotOpened(source, ec);
    return folder;
}

fs::path sourceFolderName(const fs::path& source) {
    fs::path name = lastFolderName(source);
    if (name.empty())
        throw JoinError("cannot copy the root of a drive as a folder of its own name: " +
                        platform::displayText(source));
    return name;
}

// The folder of the source's name in the destination, made when missing; never a link.
FolderHandle openTarget(const FolderHandle& destination, const fs::path& name, unsigned mode,
                        FileCopier& copier, CopyPipeline& pipeline, const fs::path& shown) {
    std::error_code ec;
    std::error_code modeEc;
    FolderHandle target = destination.makeChild(name, mode, ec, modeEc);
    if (modeEc)
        pipeline.countMetadataLost();
    const bool made = target.valid();
    if (made) {
        copier.noteNewFolder(target.id());
        return target;
    }
    const std::error_code makeEc = ec == std::errc::file_exists ? std::error_code() : ec;
    target = destination.openChild(name, false, ec);
    if (ec && makeEc)
        ec = makeEc; // why it could not be made says more than why it is not there
    if (ec == std::errc::too_many_symbolic_link_levels)
        throw JoinError("a link stands in the folder's place: " + platform::displayText(shown));
    if (ec)
        throw JoinError("cannot create folder: " + platform::displayText(shown) + ": " +
                        ec.message());
    return target;
}

// A dry run's folder of the source's name: opened when it is there, never made.
FolderHandle lookAtTarget(const FolderHandle& destination, const fs::path& name,
                          const fs::path& shown) {
    std::error_code ec;
    FolderHandle target = destination.openChild(name, false, ec);
    if (ec == std::errc::too_many_symbolic_link_levels)
        throw JoinError("a link stands in the folder's place: " + platform::displayText(shown));
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw JoinError("cannot create folder: " + platform::displayText(shown) + ": " +
                        ec.message());
    return target;
}

} // namespace

FolderIdSet folderAndAncestors(const FolderHandle& folder) {
    FolderIdSet ids{folder.id()};
    std::error_code ec;
    FolderHandle up = folder.openParent(ec);
    while (!ec && ids.insert(up.id()).second)
        up = up.openParent(ec);
    return ids;
}

void CopyFolder(const fs::path& source, const fs::path& destination, bool overwrite,
                FileCopier& copier, const std::function<void()>& processEvents,
                CopyPipeline* pipeline, const PlanHook* plan, const PlanHook* handed) {
    std::unique_ptr<CopyPipeline> own;
    if (!pipeline) {
        own = std::make_unique<CopyPipeline>();
        pipeline = own.get();
    }
    FolderHandle from = openSource(source);
    const fs::path name = sourceFolderName(source);
    std::error_code ec;
    const FolderHandle to = FolderHandle::open(destination, ec);
    if (ec)
        throwNotOpened(destination, ec);
    const FolderIdSet stopAt = folderAndAncestors(to);
    if (stopAt.count(from.id()))
        throw JoinError("cannot copy a folder into itself");
    const ChildInfo there = to.inspect(name, false, ec);
    if (there.kind == ChildInfo::Kind::Folder && there.id == from.id())
        throw JoinError("cannot copy a folder into itself");
    const unsigned mode = folderMode(from.mode(), platform::fileCreationMask());
    copier.forgetProtected();
    TreeCopy copy(source, std::move(from), copier, *pipeline, overwrite, processEvents, plan,
                  handed);
    const fs::path targetPath = withFinalSeparator(destination) / name;
    copy.run(targetPath,
             plan ? lookAtTarget(to, name, targetPath)
                  : openTarget(to, name, mode, copier, *pipeline, targetPath),
             stopAt);
    const CopyFailures& failures = copy.failures();
    if (failures.empty())
        return;
    const std::string first = CopyFailures::line(failures.all().front());
    throw JoinError(failures.headline() + "; the first: " + first, failures.details());
}

} // namespace tandrel
