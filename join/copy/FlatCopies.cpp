#include "join/copy/FlatCopies.h"

#include "join/platform/PendingCopy.h"

#include <algorithm>

namespace tandrel {

FlatCopies::FlatCopies(FolderTree& sources, CopyPipeline& pipeline, JoinTally& tally)
    : sources_(sources), pipeline_(pipeline), tally_(tally) {}

void FlatCopies::start(CopyJob::Handle target, platform::NameCase nameCase, Replace replace) {
    target_ = std::move(target);
    nameCase_ = nameCase;
    replace_ = replace;
}

void FlatCopies::add(FolderTree::Index folder, const platform::FolderEntry& file,
                     std::uint64_t order) {
    const Listed listed =
        file.kind == platform::EntryKind::File && !file.link ? Listed::PlainFile : Listed::Unsure;
    auto [last, first] = last_.try_emplace(platform::sameNameKey(file.name, nameCase_), 0);
    files_.push_back({folder, file.name, listed, order, first ? kNone : last->second});
    last->second = files_.size() - 1;
}

void FlatCopies::submit(const Handed& handed, const std::function<void()>& pump) {
    std::vector<bool> replaced(files_.size()); // by a later file of its name
    for (const File& file : files_)
        if (file.before != kNone)
            replaced[file.before] = true;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (handed)
            handed(files_[i].folder, files_[i].name);
        if (!replaced[i])
            submitted(i, pump);
    }
    pipeline_.flush();
}

bool FlatCopies::submitted(size_t i, const std::function<void()>& pump) {
    File& file = files_[i];
    file.tried = true;
    std::error_code ec;
    CopyJob job{sources_.open(file.folder, ec),
                file.name,
                target_,
                file.name,
                replace_,
                file.listed,
                file.order,
                file.folder,
                nameCase_};
    if (ec)
        unopened_.push_back(outcomeOf(i).fail(CopyOutcome::Fault::Source, ec.message(), ec));
    else
        pipeline_.submit(std::move(job), pump);
    return !ec;
}

std::vector<CopyOutcome> FlatCopies::settle(std::vector<CopyOutcome> failed,
                                            const std::function<void()>& idle) {
    std::vector<CopyOutcome> all;
    for (;;) {
        failed.insert(failed.end(), unopened_.begin(), unopened_.end());
        unopened_.clear();
        std::vector<size_t> retry;
        for (CopyOutcome& f : failed) {
            const auto at = std::lower_bound(
                files_.begin(), files_.end(), f.order,
                [](const File& file, std::uint64_t order) { return file.order < order; });
            if (at != files_.end() && at->order == f.order && at->before != kNone)
                retry.push_back(at->before);
            all.push_back(std::move(f));
        }
        if (retry.empty())
            break;
        std::sort(retry.begin(), retry.end());
        for (size_t i : retry)
            submitted(i, idle);
        pipeline_.flush();
        failed = pipeline_.drain(idle);
    }
    for (size_t i = 0; i < files_.size(); ++i)
        if (!files_[i].tried)
            account(i, all);
    return all;
}

CopyOutcome FlatCopies::outcomeOf(size_t i) const {
    CopyOutcome out;
    out.order = files_[i].order;
    out.context = files_[i].folder;
    out.sourceName = out.targetName = files_[i].name;
    return out;
}

// A file that a later one of its name replaces: what its copy would have found, looked at only.
void FlatCopies::account(size_t i, std::vector<CopyOutcome>& failed) {
    const File& file = files_[i];
    std::error_code ec;
    const CopyJob::Handle folder = sources_.open(file.folder, ec);
    platform::ChildInfo info;
    if (!ec)
        info = folder->inspect(file.name, platform::Follow::Links, ec);
    if (!ec && info.kind != platform::ChildInfo::Kind::File)
        ec = platform::CopyError::NotRegular;
    else if (!ec && !folder->mayRead(file.name))
        ec = std::make_error_code(std::errc::permission_denied);
    if (ec)
        return failed.push_back(outcomeOf(i).fail(CopyOutcome::Fault::Source, ec.message(), ec));
    // Copied in turn, the first file of a name counts as the last one's copy did (a copy or a
    // replacement), and every later one as a replacement: one more replacement either way.
    ++tally_.replaced;
    tally_.bytes += info.size;
}

} // namespace tandrel
