#pragma once
// What a join could not copy, gathered so that the run can go on and tell the user about all of
// it at the end: files-only mode in one box before "Done.", folders mode in one report for each
// entry. Each failure is counted and worded by its kind.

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

    bool empty() const { return failures_.empty(); }
    size_t size() const { return failures_.size(); }
    size_t count(Kind kind) const { return counts_[static_cast<size_t>(kind)]; }
    const std::vector<Line>& all() const { return failures_; }

    // "3 files could not be copied, 1 source folder was not found": one count for each line
    // listed, so a locked destination is one folder, however many files it stopped.
    std::string headline() const;
    // One line for a failure: its path, what stands in the way, why.
    static std::string line(const Line& failure);
    // Every line, CR LF between them.
    std::string details() const;

private:
    struct Held {
        std::uint64_t order;
        Line failure;
    };
    std::vector<Line> failures_;
    std::vector<Held> held_;
    std::set<fs::path> seen_;
    std::array<size_t, kKinds> counts_{};
    size_t lockedLine_ = 0; // where the DestinationLocked line is, once there is one
};

} // namespace tandrel
