/*
 * Gathers the failures of a run so it can keep going and report them at the end, counting each by
 * kind but keeping whole lines only up to listedAtMost_. Failures reach record either at once
 * through add, or through addAt, which marks every failure but holds the lines of only the
 * earliest by order until settle replays them all in that order. Repeated paths are told apart
 * exactly among listed lines and by digest past them, while DestinationLocked and EmptyEntry
 * failures are never merged as repeats. headline, details and unlistedLine then turn the counts
 * and lines into text.
 */
#include "join/copy/CopyFailures.h"

#include "join/platform/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

// For example counted(1, "file", "files", "could not be copied") gives "1 file could not be
// copied" and n = 3 gives "3 files could not be copied".
std::string counted(size_t n, const char* one, const char* many, const char* rest) {
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + rest;
}

std::string phrase(CopyFailures::Kind kind, size_t n) {
    // Only the phrases whose verb changes with the number need this; the others take "could" for
    // one or many.
    const bool one = n == 1;
    switch (kind) {
    case CopyFailures::Kind::File:
        return counted(n, "file", "files", "could not be copied");
    case CopyFailures::Kind::DestinationLocked:
        return counted(n, "destination folder", "destination folders", "could not be written");
    case CopyFailures::Kind::FolderUnreadable:
        return counted(n, "folder", "folders", "could not be read");
    case CopyFailures::Kind::FolderNotCreated:
        return counted(n, "folder", "folders", "could not be created");
    case CopyFailures::Kind::FolderSkipped:
        return counted(n, "folder", "folders", one ? "was skipped" : "were skipped");
    case CopyFailures::Kind::SourceNotFound:
        return counted(n, "source folder", "source folders",
                       one ? "was not found" : "were not found");
    case CopyFailures::Kind::EmptyEntry:
        return counted(n, "source folder entry", "source folder entries",
                       one ? "was empty" : "were empty");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace

void CopyFailures::add(Kind kind, const fs::path& path, const std::string& reason,
                       const fs::path& target, std::error_code code) {
    const Line line{kind, path, reason, target, 1, code};
    // EmptyEntry gets digest 0 because its path tells nothing apart, and firstTime never consults
    // digests for that kind.
    record(kind, kind == Kind::EmptyEntry ? 0 : PathDigests::digest(path), &line);
}

// A failure with its line (or, past the listed ones, only its kind and digest): counted once
// for its path, listed while there is room.
void CopyFailures::record(Kind kind, std::uint64_t digest, const Line* line) {
    const auto k = static_cast<size_t>(kind);
    if (!firstTime(kind, digest, line))
        return;
    ++counts_[k];
    // A second DestinationLocked failure never makes a new line: it adds a file to the listed one,
    // or, when the list was full at the first, to the unlisted count, which unlistedLines shows as
    // at most one line.
    if (kind == Kind::DestinationLocked && counts_[k] > 1)
        return void(lockedLine_ != kNoLine ? ++failures_[lockedLine_].files : ++unlisted_[k]);
    // A failure replayed by settle without its held line, or one past a full list, is counted but
    // not listed.
    if (!line || failures_.size() >= listedAtMost_)
        return void(++unlisted_[k]);
    if (kind == Kind::DestinationLocked)
        lockedLine_ = failures_.size();
    failures_.push_back(*line);
}

// The paths listed are told apart exactly; past them, by their digests.
bool CopyFailures::firstTime(Kind kind, std::uint64_t digest, const Line* line) {
    if (kind == Kind::EmptyEntry || kind == Kind::DestinationLocked)
        return true;
    // Whether this failure would be listed; only then is its exact path checked.
    const bool listed = line && failures_.size() < listedAtMost_;
    if (listed && !seen_.insert(line->path).second)
        return false;
    // Past the listed lines the digest alone decides; a listed path new to seen_ counts even when
    // its digest was already inserted, so a digest collision never hides a listed line.
    return digests_.insert(digest) || listed;
}

void CopyFailures::append(const Line& failure) {
    const auto k = static_cast<size_t>(failure.kind);
    // Unlike record, an appended DestinationLocked line is not merged into lockedLine_, so details
    // may show more than one such line.
    const size_t n = failure.kind == Kind::DestinationLocked ? failure.files : 1;
    counts_[k] += n;
    if (failures_.size() < listedAtMost_)
        failures_.push_back(failure);
    else
        unlisted_[k] += n;
}

void CopyFailures::appendUnlisted(Kind kind, size_t n) {
    counts_[static_cast<size_t>(kind)] += n;
    unlisted_[static_cast<size_t>(kind)] += n;
}

bool CopyFailures::before(const Held& a, const Held& b) {
    // seq breaks ties of order, so the failure given to addAt first comes first.
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
}

// Every held failure leaves a mark; only the earliest, as many as the list has room for, keep
// their lines (a heap whose top is the latest of them).
void CopyFailures::addAt(std::uint64_t order, Kind kind, const fs::path& path,
                         const std::string& reason, const fs::path& target, std::error_code code) {
    const auto seq = static_cast<std::uint32_t>(marks_.size());
    marks_.push_back({order, kind == Kind::EmptyEntry ? 0 : PathDigests::digest(path), seq, kind});
    // The lines still free in failures_, clamped at zero once it is full.
    const size_t room = listedAtMost_ - std::min(listedAtMost_, failures_.size());
    if (held_.size() < room) {
        held_.push_back({order, seq, {kind, path, reason, target, 1, code}});
        return std::push_heap(held_.begin(), held_.end(), before);
    }
    // With held_ full, a failure is kept only if it comes before the latest held, which it
    // replaces; for instance with room 2 and orders 5, 3, 7, 1, the 7 is dropped and the 1 pushes
    // out the 5, leaving 3 and 1.
    if (held_.empty() || !before({order, seq, {}}, held_.front()))
        return;
    std::pop_heap(held_.begin(), held_.end(), before);
    held_.back() = {order, seq, {kind, path, reason, target, 1, code}};
    std::push_heap(held_.begin(), held_.end(), before);
}

void CopyFailures::settle() {
    std::sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    // Sorted by the same order as marks_, so held_ follows the marks it belongs to.
    std::sort_heap(held_.begin(), held_.end(), before);
    size_t next = 0;
    for (const Mark& m : marks_) {
        // The held failures are the earliest marks in order, so each pairs with the next mark of
        // its seq; every other mark is counted with no line.
        const bool kept = next < held_.size() && held_[next].seq == m.seq;
        record(m.kind, m.digest, kept ? &held_[next++].failure : nullptr);
    }
    // Assigning empty vectors also lets their storage go.
    marks_ = {};
    held_ = {};
}

size_t CopyFailures::unlistedLines() const {
    size_t n = 0;
    for (size_t k = 0; k < kKinds; ++k)
        n += k == static_cast<size_t>(Kind::DestinationLocked) ? std::min<size_t>(unlisted_[k], 1)
                                                               : unlisted_[k];
    return n;
}

std::string CopyFailures::unlistedLine() const {
    const size_t n = unlistedLines();
    return n == 0 ? std::string()
                  : "... and " + counted(n, "more failure", "more failures", "not listed");
}

namespace {

// The kinds in the order the headline names them: files first, then folders, then entries.
constexpr std::array<CopyFailures::Kind, CopyFailures::kKinds> kHeadlineOrder{
    CopyFailures::Kind::File,
    CopyFailures::Kind::DestinationLocked,
    CopyFailures::Kind::FolderUnreadable,
    CopyFailures::Kind::FolderNotCreated,
    CopyFailures::Kind::FolderSkipped,
    CopyFailures::Kind::SourceNotFound,
    CopyFailures::Kind::EmptyEntry};

// Every kind once: a kind added without a place in the headline does not build.
constexpr bool namesEveryKindOnce() {
    std::array<bool, CopyFailures::kKinds> seen{};
    for (CopyFailures::Kind kind : kHeadlineOrder) {
        const auto i = static_cast<size_t>(kind);
        // kKinds entries, each in range and none repeated, means every kind appears exactly once.
        if (i >= seen.size() || seen[i])
            return false;
        seen[i] = true;
    }
    return true;
}
static_assert(namesEveryKindOnce(), "the headline names each kind of failure once");

} // namespace

std::string CopyFailures::headline() const {
    std::string text;
    for (Kind kind : kHeadlineOrder) {
        const size_t lines =
            kind == Kind::DestinationLocked ? std::min<size_t>(count(kind), 1) : count(kind);
        if (lines > 0)
            text += (text.empty() ? "" : ", ") + phrase(kind, lines);
    }
    return text;
}

std::string CopyFailures::line(const Line& failure) {
    if (failure.kind == Kind::DestinationLocked)
        return platform::displayText(failure.path) +
               ": the destination folder cannot be written: " + failure.reason + " (" +
               counted(failure.files, "file", "files", "not copied)");
    if (failure.kind == Kind::EmptyEntry)
        return "(empty entry): " + failure.reason;
    std::string text = platform::displayText(failure.path);
    if (!failure.target.empty())
        text += " -> " + platform::displayText(failure.target);
    return text + ": " + failure.reason;
}

std::string CopyFailures::details() const {
    std::string text;
    for (size_t i = 0; i < failures_.size(); ++i)
        text += (i ? "\r\n" : "") + line(failures_[i]);
    if (unlistedLines() > 0)
        text += (text.empty() ? "" : "\r\n") + unlistedLine();
    return text;
}

} // namespace tandrel
