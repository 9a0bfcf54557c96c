#include "join/copy/FlatCopies.h"

#include "join/copy/PlannedAction.h"
#include "join/platform/PendingCopy.h"

#include <algorithm>
#include <stdexcept>

namespace tandrel {

FlatCopies::FlatCopies(const JoinPolicy& policy, FolderTree& sources, CopyPipeline& pipeline,
                       JoinTally& tally, NameSet& names, std::vector<bool>& copiedNames)
    : policy_(policy), lastOfName_(policy.lastOfName(Layout::Flat)), sources_(sources),
      pipeline_(pipeline), tally_(tally), names_(names), copiedNames_(copiedNames) {}

void FlatCopies::start(CopyJob::Handle target, platform::NameCase nameCase, std::int64_t timeStep,
                       std::uint64_t firstOrder) {
    target_ = std::move(target);
    nameCase_ = nameCase;
    timeStep_ = timeStep;
    firstOrder_ = firstOrder;
}

void FlatCopies::add(FolderTree::Index folder, const platform::FolderEntry& file) {
    const Listed listed =
        file.kind == platform::EntryKind::File && !file.link ? Listed::PlainFile : Listed::Unsure;
    bool isNew = false; // the count of collisions waits for what was copied
    const NameSet::Id name = names_.add(file.name.native(), isNew);
    if (name >= last_.size())
        last_.resize(name + 1, kNone);
    if (files_.size() >= kNone)
        throw std::length_error("more files in one source folder than a run can hold");
    files_.push_back({name, folder, last_[name], listed, false});
    last_[name] = static_cast<std::uint32_t>(files_.size() - 1);
    if (names_.name(name) != NameSet::View(file.name.native()))
        spelled_.emplace(files_.size() - 1, file.name);
}

fs::path FlatCopies::nameOf(size_t i) const {
    if (const auto spelled = spelled_.find(i); spelled != spelled_.end())
        return spelled->second;
    return fs::path(NameSet::Text(names_.name(files_[i].name)));
}

void FlatCopies::submit(const Handed& handed, const std::function<void()>& pump) {
    metadataLostBefore_ = pipeline_.tally().metadataLost;
    notWritten_.assign(decidesInTurn() ? files_.size() : 0, false);
    failed_.assign(files_.size(), false);
    std::vector<bool> replaced(files_.size()); // by a later file of its name
    for (const File& file : files_)
        if (file.before != kNone && lastOfName_ != LastOfName::EveryFileInTurn)
            replaced[file.before] = true;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (handed)
            handed(files_[i].folder, nameOf(i));
        if (!replaced[i] && !(takenLater_ && takenLater_(nameOf(i))))
            submitted(i, pump);
    }
    pipeline_.flush();
}

bool FlatCopies::submitted(size_t i, const std::function<void()>& pump) {
    File& file = files_[i];
    file.tried = true;
    std::error_code ec;
    CopyJob job;
    job.from = sources_.open(file.folder, ec);
    job.sourceName = job.targetName = nameOf(i);
    job.to = target_;
    job.policy = &policy_;
    job.timeStep = timeStep_;
    job.journal = journal_;
    job.listed = file.listed;
    job.order = firstOrder_ + i;
    if (stages_)
        job.stage = stages_->pick(job.order);
    job.context = file.folder;
    job.nameCase = nameCase_;
    if (ec)
        failed(outcomeOf(i).fail(CopyOutcome::Fault::Source, ec.message(), ec));
    else
        pipeline_.submit(std::move(job), pump);
    return !ec;
}

void FlatCopies::failed(const CopyOutcome& outcome) {
    const std::uint64_t i = outcome.order - firstOrder_; // wraps past the end when earlier
    if (i < failed_.size()) {
        failed_[i] = true;
        justFailed_.push_back(static_cast<std::uint32_t>(i));
    }
    if (report_)
        report_(outcome);
}

void FlatCopies::settle(const std::function<void()>& idle, const LookedAt& lookedAt) {
    for (;;) {
        pipeline_.drain(idle); // its failures come to failed()
        std::vector<size_t> retry;
        for (const std::uint32_t i : justFailed_)
            if (files_[i].before != kNone && !files_[files_[i].before].tried)
                retry.push_back(files_[i].before);
        justFailed_.clear();
        if (retry.empty())
            break;
        std::sort(retry.begin(), retry.end());
        for (size_t i : retry)
            submitted(i, idle);
        pipeline_.flush();
    }
    justFailed_ = {};
    std::vector<bool> copied(files_.size(), true); // as a copy of every file in turn would be
    for (size_t i = 0; i < files_.size(); ++i)
        copied[i] = files_[i].tried ? !failed_[i] : account(i, lookedAt);
    countInTurn(copied);
}

// What the copies in turn did that the copies made stand for: a file of a name copied to
// before in the run replaced that copy (never one whose copy failed), and a file looked at only
// lost its mode and times where the copies made lost theirs (the destination stores none).
void FlatCopies::countInTurn(const std::vector<bool>& copied) {
    if (gather_)
        gather_();
    const bool metadataLost = pipeline_.tally().metadataLost > metadataLostBefore_;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (!copied[i] || (i < notWritten_.size() && notWritten_[i]))
            continue;
        const NameSet::Id name = files_[i].name;
        if (name >= copiedNames_.size())
            copiedNames_.resize(names_.size());
        tally_.collided += copiedNames_[name] ? 1 : 0;
        copiedNames_[name] = true;
        if (metadataLost && !files_[i].tried)
            pipeline_.countMetadataLost();
    }
}

void FlatCopies::ended(const CopyOutcome& made) {
    using Verdict = NameDecision::Verdict;
    const std::uint64_t i = made.order - firstOrder_; // wraps past the end when earlier
    const bool ownName = (made.verdict == Verdict::Write || made.verdict == Verdict::Replace) &&
                         made.targetName == made.sourceName;
    if (i < notWritten_.size() && !ownName)
        notWritten_[i] = true;
}

CopyOutcome FlatCopies::outcomeOf(size_t i) const {
    CopyOutcome out;
    out.order = firstOrder_ + i;
    out.context = files_[i].folder;
    out.sourceName = out.targetName = nameOf(i);
    return out;
}

// A file that a later one of its name replaces: what its copy would have found, looked at only.
bool FlatCopies::account(size_t i, const LookedAt& lookedAt) {
    const File& file = files_[i];
    if (lastOfName_ == LastOfName::SupersedesTheRest) { // never looked at, nothing counted
        ++tally_.superseded;
        if (lookedAt)
            lookedAt(file.folder, nameOf(i), 0, PlannedCopy::Action::Supersede);
        return false;
    }
    std::error_code ec;
    const CopyJob::Handle folder = sources_.open(file.folder, ec);
    platform::ChildInfo info;
    const fs::path name = nameOf(i);
    if (!ec)
        info = folder->inspect(name, platform::Follow::Links, ec);
    if (!ec && info.kind != platform::ChildInfo::Kind::File)
        ec = platform::CopyError::NotRegular;
    else if (!ec && !folder->mayRead(name))
        ec = std::make_error_code(std::errc::permission_denied);
    if (ec) {
        failed(outcomeOf(i).fail(CopyOutcome::Fault::Source, ec.message(), ec));
        return false;
    }
    // Copied in turn, the first file of a name counts as the last one's copy did (a copy or a
    // replacement), and every later one as a replacement: one more replacement either way.
    ++tally_.replaced;
    tally_.bytes += info.size;
    if (lookedAt)
        lookedAt(file.folder, name, info.size, PlannedCopy::Action::Replace);
    return true;
}

} // namespace tandrel
