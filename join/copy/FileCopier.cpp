#include "join/copy/FileCopier.h"

#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"
#include "join/platform/SameContent.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

namespace tandrel {

namespace {

using Fault = CopyOutcome::Fault;

bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

std::vector<std::string> dashSeparated(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t dash = text.find('-', from);
        parts.push_back(text.substr(from, dash - from));
        if (dash == std::string::npos)
            return parts;
        from = dash + 1;
    }
}

bool isOneOf(const std::error_code& ec, std::initializer_list<std::errc> codes) {
    for (std::errc code : codes)
        if (ec == code)
            return true;
    return false;
}

// When the copy step is the naming of the file (publishing or replacing it), and not its making.
enum class Step { Making, Naming };

// Why a destination that is full refused a write, or empty: no folder or file is to blame.
std::string fullReason(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device)
        return "the destination is full: " + ec.message();
#ifdef EDQUOT
    if (ec == std::error_condition(EDQUOT, std::generic_category()))
        return "the destination's disk quota is used up: " + ec.message();
#endif
    return {};
}

// Whether a file of size bytes is refused for its size: the system says so itself (EFBIG), or
// says something else (FAT drivers: EPERM, EOVERFLOW, ENOSPC) for a size over the largest file
// the folder's file system takes, where it tells that.
bool refusedForSize(const platform::FolderHandle& folder, const std::error_code& ec,
                    std::uint64_t size) {
    if (ec == std::errc::file_too_large)
        return true;
    if (!isOneOf(ec, {std::errc::operation_not_permitted, std::errc::value_too_large,
                      std::errc::invalid_argument, std::errc::no_space_on_device}))
        return false;
    const std::uint64_t largest = folder.largestFile();
    return largest != 0 && size > largest;
}

// A copy that the target folder refused: the folder is blamed only when a look at the folder
// itself says it cannot be written; otherwise the failure is the file's, named for what it is.
// size: the source's, in bytes.
CopyOutcome& failOnTarget(CopyOutcome& out, const platform::FolderHandle& folder,
                          const std::error_code& ec, Step step, std::uint64_t size) {
    const fs::path& name = out.targetName;
    const bool naming = step == Step::Naming;
    if (folder.isGone()) { // every later file would say so again: the folder takes the blame
        const std::error_code gone = platform::CopyError::FolderGone;
        return out.fail(Fault::TargetFolder, gone.message(), gone);
    }
    if (!naming && refusedForSize(folder, ec, size))
        return out.fail(Fault::Target, "the file is too large for the destination", ec);
    if (std::string full = fullReason(ec); !full.empty())
        return out.fail(Fault::Target, std::move(full), ec);
    if (isOneOf(ec, {std::errc::permission_denied, std::errc::read_only_file_system,
                     std::errc::operation_not_permitted}) &&
        !folder.writable())
        return out.fail(Fault::TargetFolder, ec.message(), ec);
    std::string why = ec.message();
    if (naming && platform::meansInUse(ec))
        why = "the target file is in use by another program";
    else if (ec == std::errc::file_too_large)
        why = "the file is too large for the destination";
    else if (naming && ec == std::errc::operation_not_permitted && folder.isImmutable(name))
        why = "the target is append-only or immutable";
    else if (naming && isOneOf(ec, {std::errc::invalid_argument, std::errc::illegal_byte_sequence,
                                    std::errc::operation_not_permitted}))
        why = "the name is not allowed on the destination";
    return out.fail(Fault::Target, why, ec);
}

// Why the file at the target name may not be replaced; empty when it may.
std::string refusal(const platform::FileId& sourceId, const platform::FolderHandle& folder,
                    const fs::path& name, Replace replace) {
    using Kind = platform::ChildInfo::Kind;
    std::error_code ec;
    const platform::ChildInfo there = folder.inspect(name, platform::Follow::NoLinks, ec);
    if (replace == Replace::Never)
        return "the target file exists";
    if (there.kind == Kind::File && there.id == sourceId)
        return "source and destination are the same file";
    if (const char* why = notAFileInTheWay(there.kind))
        return why;
    if (there.kind == Kind::File && folder.isImmutable(name))
        return "the target is append-only or immutable";
    // Replacing would leave a temporary name there that nobody could ever remove.
    if (folder.takesNewNamesOnly())
        return "the folder is append-only: an existing file cannot be replaced";
    if (there.kind == Kind::Link)
        return {}; // the link itself is replaced, never what it leads to
    if (there.kind == Kind::File && !folder.mayWrite(name))
        return "the target file is read-only";
    return {};
}

// The target folder as it stands, for the same-name rule: looked at, links never followed.
class FolderAsTarget : public SameNameRule::Target {
public:
    explicit FolderAsTarget(const CopyJob& job) : job_(job) {}
    platform::ChildInfo at(const fs::path& name, std::error_code& ec) override {
        return job_.to->inspect(name, platform::Follow::NoLinks, ec);
    }
    bool sameContent(const fs::path& name, std::error_code& ec) override {
        return platform::sameContent(*job_.from, job_.sourceName, *job_.to, name, ec);
    }

private:
    const CopyJob& job_;
};

} // namespace

const char* notAFileInTheWay(platform::ChildInfo::Kind there) {
    using Kind = platform::ChildInfo::Kind;
    if (there == Kind::Folder)
        return "a folder of that name stands in the target's place";
    if (there == Kind::Other)
        return "something that is not a file stands in the target's place";
    return nullptr;
}

FileCopier::FileCopier(std::function<void()> processEvents)
    : processEvents_(std::move(processEvents)) {}

CopyOutcome FileCopier::copy(const CopyJob& job) const {
    using Verdict = NameDecision::Verdict;
    CopyOutcome out = CopyOutcome::of(job);
    const bool everyFile = job.policy->names.writesEveryFile();
    NameDecision decision{Verdict::Write, job.targetName};
    if (!everyFile && !decide(job, out, decision))
        return out;
    out.targetName = decision.name;
    const platform::FolderHandle& target = *job.to;
    platform::PendingCopy pending;
    if (job.naming == platform::Naming::Own && !job.journal && decision.verdict == Verdict::Write &&
        makeInPlace(job, out, pending, processEvents_))
        return out;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pending.create(*job.from, job.sourceName, job.stage ? *job.stage : target, tempName(),
                       processEvents_, ec, job.listed,
                       job.journal ? platform::CopyFacts::Wanted : platform::CopyFacts::Unneeded);
        if (ec != std::errc::file_exists)
            break; // else a leftover of a process that had our number before us
    }
    if (ec && pending.targetSide())
        return failOnTarget(out, target, ec, Step::Making, pending.sourceSize());
    if (ec)
        return out.fail(Fault::Source, ec.message(), ec);
    out.bytes = pending.sourceSize();
    out.metadataLost = pending.metadataLost();
    // A new name is the common case and costs one step; what is there already is looked at
    // first (never opened, never followed), then replaced in one step.
    bool taken = decision.verdict == Verdict::Replace;
    if (!taken) {
        if (job.journal && !journal(job, out, pending, UndoJournal::Record::Kind::Create, {}))
            return out;
        publish(job, pending, out.targetName, ec);
        taken = ec == std::errc::file_exists;
        if (job.journal && !ec)
            placed(job, out, pending, 0);
    }
    // Another writer took the free name meanwhile: the rule decides again, the copy in hand.
    for (int tries = 0; taken && !everyFile && decision.verdict != Verdict::Replace; ++tries) {
        if (tries == kRedecisions || !decide(job, out, decision))
            return out;
        out.targetName = decision.name;
        if (decision.verdict != Verdict::Replace) {
            if (job.journal && !journal(job, out, pending, UndoJournal::Record::Kind::Create, {}))
                return out;
            publish(job, pending, out.targetName, ec);
            taken = ec == std::errc::file_exists;
            if (job.journal && !ec)
                placed(job, out, pending, 0);
        }
    }
    if (taken) {
        std::string why = refusal(pending.sourceId(), target, out.targetName, job.policy->replace);
        if (!why.empty())
            return out.fail(Fault::Target, why);
        if (job.journal)
            replaceKeeping(job, out, pending, ec);
        else if (job.stage)
            pending.replaceIn(target, out.targetName, ec);
        else
            pending.replace(out.targetName, ec);
        if (ec == kNotRecorded)
            return out;
        out.replaced = true;
        out.verdict = Verdict::Replace;
    }
    if (ec)
        return failOnTarget(out, target, ec, Step::Naming, pending.sourceSize());
    return out;
}

bool FileCopier::makeInPlace(const CopyJob& job, CopyOutcome& out, platform::PendingCopy& pending,
                             const std::function<void()>& pump) {
    std::error_code ec;
    pending.create(*job.from, job.sourceName, *job.to, out.targetName, pump, ec, job.listed,
                   platform::CopyFacts::Unneeded, platform::Naming::Own);
    if (ec == std::errc::file_exists && pending.targetSide())
        return false; // two names that the destination takes for one
    if (ec && pending.targetSide())
        return failOnTarget(out, *job.to, ec, Step::Making, pending.sourceSize()), true;
    if (ec)
        return out.fail(Fault::Source, ec.message(), ec), true;
    pending.keep();
    out.bytes = pending.sourceSize();
    out.metadataLost = pending.metadataLost();
    return true;
}

// Gives the copy its name in the target folder, from the stage where it was written if any.
void FileCopier::publish(const CopyJob& job, platform::PendingCopy& pending, const fs::path& name,
                         std::error_code& ec) {
    if (job.stage)
        pending.publishIn(*job.to, name, ec);
    else
        pending.publish(name, ec);
}

// Writes the step in the undo journal before it is taken; false (out failed) when it cannot be.
bool FileCopier::journal(const CopyJob& job, CopyOutcome& out, const platform::PendingCopy& pending,
                         UndoJournal::Record::Kind kind, const std::string& kept) {
    UndoJournal::Record record;
    record.kind = kind;
    record.path = job.targetBelow / out.targetName;
    record.copy = pending.copyId();
    record.size = out.bytes;
    record.modified = pending.copyModified();
    record.kept = kept;
    std::error_code ec;
    if (job.journal->write(record, ec))
        return true;
    // A full destination is no fault of the folder: the file is named, and why.
    const std::string full = fullReason(ec);
    out.fail(full.empty() ? Fault::TargetFolder : Fault::Target,
             "cannot write the undo journal: " + (full.empty() ? ec.message() : full), ec);
    return false;
}

// Tells the journal the change time of the copy now in place, which no user can set back: an
// edit that keeps the size and sets the time back is still seen by the undo. A run killed before
// it is told leaves the undo the size, time and identity only.
void FileCopier::placed(const CopyJob& job, const CopyOutcome& out,
                        const platform::PendingCopy& pending, std::int64_t before) {
    std::error_code ec;
    const platform::ChildInfo there =
        job.to->inspect(out.targetName, platform::Follow::NoLinks, ec);
    if (there.id != pending.copyId() || there.changed == 0)
        return;
    UndoJournal::Record record;
    record.kind = UndoJournal::Record::Kind::Placed;
    record.path = job.targetBelow / out.targetName;
    record.copy = there.id;
    record.changed = there.changed;
    record.before = before;
    job.journal->write(record, ec);
}

// An undoable replacement keeps the file replaced in the run folder. Once the journal says so,
// the new copy waits there, then trades places with the file at the name in one step, so the name
// is never absent; where the file system cannot trade (FAT, Windows), the old file moves out and
// the new one in.
void FileCopier::replaceKeeping(const CopyJob& job, CopyOutcome& out,
                                platform::PendingCopy& pending, std::error_code& ec) {
    using Move = platform::FolderHandle::Move;
    const platform::FolderHandle& run = job.journal->runFolder();
    const std::string kept = job.journal->nextKept();
    if (!journal(job, out, pending, UndoJournal::Record::Kind::Replace, kept))
        return void(ec = kNotRecorded);
    // The replaced file's change time as the run found it: an undo that puts it back tells the
    // run before this one what that did to it.
    const std::int64_t before =
        job.to->inspect(out.targetName, platform::Follow::NoLinks, ec).changed;
    pending.publishIn(run, kept, ec);
    if (ec) {
        out.fail(Fault::Target, "cannot keep the replaced file for undo: " + ec.message(), ec);
        return void(ec = kNotRecorded);
    }
    run.move(kept, *job.to, out.targetName, Move::Exchange, ec);
    if (!ec)
        placed(job, out, pending, before);
    if (ec != std::errc::operation_not_supported)
        return;
    job.to->move(out.targetName, run, kept + kOldSuffix, Move::NoReplace, ec);
    if (!ec)
        run.move(kept, *job.to, out.targetName, Move::NoReplace, ec);
    if (!ec)
        placed(job, out, pending, before);
    if (ec) { // the old file goes back where it can; else the journal knows where it lies
        std::error_code back;
        run.move(kept + kOldSuffix, *job.to, out.targetName, Move::NoReplace, back);
    }
}

bool FileCopier::decide(const CopyJob& job, CopyOutcome& out, NameDecision& decision) {
    using Verdict = NameDecision::Verdict;
    std::error_code ec;
    const platform::ChildInfo source =
        job.from->inspect(job.sourceName, platform::Follow::Links, ec);
    if (ec)
        return out.fail(Fault::Source, ec.message(), ec), false;
    if (source.kind != platform::ChildInfo::Kind::File)
        return true; // the copy refuses it, for what it is
    FolderAsTarget target(job);
    decision =
        SameNameRule(job.policy->names, job.timeStep).decide(source, job.targetName, target, ec);
    if (ec) {
        out.targetName = decision.name;
        std::string why = "cannot compare with the file there: " + ec.message();
        if (ec == std::errc::file_exists)
            why = "no free name is left for a copy";
        else if (platform::isNameTooLong(ec)) // looked for, never compared
            why = decision.name != job.targetName
                      ? "the numbered name would be too long for the destination"
                      : "the name is too long for the destination";
        return out.fail(Fault::Target, why, ec), false;
    }
    if (decision.verdict == Verdict::Write || decision.verdict == Verdict::Replace)
        return true;
    out.targetName = decision.name;
    out.verdict = decision.verdict;
    if (decision.verdict == Verdict::Unchanged &&
        job.policy->names.unchanged == Unchanged::SameContent)
        takeSourceTime(job, source, decision, out);
    return false;
}

// A target that holds its source's content takes the source's time, as rsync -a -c gives it, so
// that a later -u finds it unchanged without a look inside. A time the destination refuses
// leaves the target as good as its content: counted with the copies whose times were not set.
void FileCopier::takeSourceTime(const CopyJob& job, const platform::ChildInfo& source,
                                const NameDecision& decision, CopyOutcome& out) {
    if (SameNameRule::compareTimes(source.modified, decision.there.modified, job.timeStep) == 0)
        return;
    std::error_code ec;
    job.to->setModified(decision.name, decision.there.id, source.modified, ec);
    out.metadataLost = ec;
}

fs::path FileCopier::tempName() {
    return writerName(kTempSuffix);
}

fs::path FileCopier::stageName() {
    return writerName(kStageSuffix);
}

fs::path FileCopier::folderStageName() {
    return writerName(kFolderStageSuffix);
}

fs::path FileCopier::writerName(const char* suffix) {
    static const long pid = platform::currentProcessId();
    static const std::string writer =
        std::to_string(pid) + "-" + std::to_string(platform::processStartTime(pid));
    static const std::string space = [] {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(platform::processSpace()));
        return std::string("~") + hex;
    }();
    static std::atomic<unsigned long> counter{0};
    return kTempPrefix + writer + "-" + std::to_string(++counter) + space + suffix;
}

bool FileCopier::isTempName(const std::string& name, long* pid, std::uint64_t* start,
                            std::uint64_t* space) {
    return isWriterName(name, kTempSuffix, pid, start, space);
}

// Stages came with the process space in their names: older forms are not stages.
bool FileCopier::isStageName(const std::string& name, long* pid, std::uint64_t* start,
                             std::uint64_t* space) {
    return isSpacedName(name, kStageSuffix, pid, start, space);
}

bool FileCopier::isFolderStageName(const std::string& name, long* pid, std::uint64_t* start,
                                   std::uint64_t* space) {
    return isSpacedName(name, kFolderStageSuffix, pid, start, space);
}

bool FileCopier::isSpacedName(const std::string& name, const char* suffix, long* pid,
                              std::uint64_t* start, std::uint64_t* space) {
    std::uint64_t writersSpace = 0;
    if (!isWriterName(name, suffix, pid, start, &writersSpace) || writersSpace == 0)
        return false;
    if (space)
        *space = writersSpace;
    return true;
}

bool FileCopier::isWriterName(const std::string& name, const std::string& suffix, long* pid,
                              std::uint64_t* start, std::uint64_t* space) {
    const std::string prefix = kTempPrefix;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return false;
    std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::uint64_t writersSpace = 0;
    if (const size_t tilde = middle.find('~'); tilde != std::string::npos) {
        const std::string hex = middle.substr(tilde + 1);
        if (hex.size() != 16 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) {
                return std::isxdigit(c) && !std::isupper(c);
            }))
            return false;
        writersSpace = std::stoull(hex, nullptr, 16);
        middle.resize(tilde);
    }
    const std::vector<std::string> numbers = dashSeparated(middle);
    if (numbers.size() < 2 || numbers.size() > 3 ||
        !std::all_of(numbers.begin(), numbers.end(), allDigits) ||
        (writersSpace && numbers.size() != 3))
        return false;
    try {
        const long writer = std::stol(numbers[0]);
        // The older names carry no start time: their process id alone decides.
        const std::uint64_t started = numbers.size() == 3 ? std::stoull(numbers[1]) : 0;
        if (pid)
            *pid = writer;
        if (start)
            *start = started;
        if (space)
            *space = writersSpace;
    } catch (const std::out_of_range&) {
        return false;
    }
    return true;
}

} // namespace tandrel
