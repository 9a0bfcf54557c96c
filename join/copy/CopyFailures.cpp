#include "join/copy/CopyFailures.h"

#include "join/platform/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

std::string counted(size_t n, const char* one, const char* many, const char* rest) {
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + rest;
}

std::string phrase(CopyFailures::Kind kind, size_t n) {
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
    return {};
}

} // namespace

void CopyFailures::add(Kind kind, const fs::path& path, const std::string& reason,
                       const fs::path& target, std::error_code code) {
    ++counts_[static_cast<size_t>(kind)];
    if (kind == Kind::DestinationLocked && counts_[static_cast<size_t>(kind)] > 1)
        return void(++failures_[lockedLine_].files);
    if (kind == Kind::DestinationLocked)
        lockedLine_ = failures_.size();
    else if (kind != Kind::EmptyEntry && !seen_.insert(path).second)
        return void(--counts_[static_cast<size_t>(kind)]);
    failures_.push_back({kind, path, reason, target, 1, code});
}

void CopyFailures::append(const Line& failure) {
    counts_[static_cast<size_t>(failure.kind)] +=
        failure.kind == Kind::DestinationLocked ? failure.files : 1;
    failures_.push_back(failure);
}

void CopyFailures::addAt(std::uint64_t order, Kind kind, const fs::path& path,
                         const std::string& reason, const fs::path& target, std::error_code code) {
    held_.push_back({order, {kind, path, reason, target, 1, code}});
}

void CopyFailures::settle() {
    std::stable_sort(held_.begin(), held_.end(),
                     [](const Held& a, const Held& b) { return a.order < b.order; });
    for (const Held& h : held_)
        add(h.failure.kind, h.failure.path, h.failure.reason, h.failure.target, h.failure.code);
    held_.clear();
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
    return text;
}

} // namespace tandrel
