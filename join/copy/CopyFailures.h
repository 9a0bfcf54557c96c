#pragma once
// What a join could not copy, gathered so that the run can go on and tell the user about all of
// it at the end: files-only mode in one box before "Done.", folders mode in one report for each
// entry. Each failure is counted and worded by its kind. Only the first lines are kept to be
// listed: past them a failure is counted, never held, so that a million failures (a destination
// out of inodes) cost a few megabytes, and the list ends "... and N more failures not listed".

#include "join/copy/PathDigests.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class CopyFailures {
public:
    enum class Kind {
        File,              // a file that could not be copied
        FolderUnreadable,  // a folder that could not be read
        FolderNotCreated,  // a folder that could not be created (or stands in the way)
        FolderSkipped,     // a folder not entered: into itself, or reached again
        SourceNotFound,    // an entry whose folder does not exist
        EmptyEntry,        // an entry with no text
        DestinationLocked, // the destination folder cannot be written: said once
    };
    // How many kinds there are: every count and every headline covers them all.
    static constexpr size_t kKinds = static_cast<size_t>(Kind::DestinationLocked) + 1;
    struct Line {
        Kind kind;
        fs::path path;
        std::string reason;
        fs::path target;      // what stands in the way, when it is the target's fault
        size_t files = 1;     // the files a DestinationLocked line stands for
        std::error_code code; // the system's error, when one caused it
    };

    // How many lines are listed at most, unless a test asks for fewer.
    static constexpr size_t kListedAtMost = 10000;
    explicit CopyFailures(size_t listedAtMost = kListedAtMost) : listedAtMost_(listedAtMost) {}

    // Records a failure; a path already recorded is not recorded twice. A file that could not be
    // copied because the destination folder itself cannot be written (DestinationLocked) counts
    // as a file of its kind and is listed once for the folder, with the number of files.
    void add(Kind kind, const fs::path& path, const std::string& reason,
             const fs::path& target = {}, std::error_code code = {});
    // A failure found out of order (by a copy on a worker thread): held with its place in the
    // run's order until settle() adds every held failure in that order.
    void addAt(std::uint64_t order, Kind kind, const fs::path& path, const std::string& reason,
               const fs::path& target = {}, std::error_code code = {});
    void settle();
    // A failure as another list holds it: listed and counted as it is, never merged.
    void append(const Line& failure);
    // Failures another list counted but did not list: n of a kind, as count() counts them.
    void appendUnlisted(Kind kind, size_t n);

    bool empty() const { return failures_.empty() && unlistedLines() == 0; }
    // The lines listed; every failure is counted, listed or not.
    size_t size() const { return failures_.size(); }
    size_t count(Kind kind) const { return counts_[static_cast<size_t>(kind)]; }
    const std::vector<Line>& all() const { return failures_; }
    // Of count(kind), those not listed.
    size_t unlisted(Kind kind) const { return unlisted_[static_cast<size_t>(kind)]; }
    // The lines there would have been past the listed ones (a locked destination is one).
    size_t unlistedLines() const;
    // "... and 890002 more failures not listed", or nothing when every failure is listed.
    std::string unlistedLine() const;

    // "3 files could not be copied, 1 source folder was not found": one count for each line
    // listed, so a locked destination is one folder, however many files it stopped.
    std::string headline() const;
    // One line for a failure: its path, what stands in the way, why.
    static std::string line(const Line& failure);
    // Every line listed, CR LF between them, and the unlisted line when there are more.
    std::string details() const;

private:
    // Each held failure in a few bytes; its whole line only while it may still be listed.
    struct Mark {
        std::uint64_t order;
        std::uint64_t digest;
        std::uint32_t seq; // its place among the held, for ties of order
        Kind kind;
    };
    struct Held {
        std::uint64_t order;
        std::uint32_t seq;
        Line failure;
    };
    static bool before(const Held& a, const Held& b);
    void record(Kind kind, std::uint64_t digest, const Line* line);
    bool firstTime(Kind kind, std::uint64_t digest, const Line* line);

    size_t listedAtMost_;
    std::vector<Line> failures_;
    std::vector<Mark> marks_;
    std::vector<Held> held_;  // a heap: the held lines earliest in order, as many as may be listed
    std::set<fs::path> seen_; // the listed paths, exactly
    PathDigests digests_;     // every path recorded, listed or not
    std::array<size_t, kKinds> counts_{};
    std::array<size_t, kKinds> unlisted_{};
    static constexpr size_t kNoLine = static_cast<size_t>(-1);
    size_t lockedLine_ = kNoLine; // where the DestinationLocked line is, once one is listed
};

} // namespace tandrel
