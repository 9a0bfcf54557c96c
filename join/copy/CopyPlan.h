#pragma once
// What a join did, or, in a dry run, would do: each file's fate, and the counts at the end.

#include <cstdint>
#include <filesystem>

namespace tandrel {

namespace fs = std::filesystem;

// A real run copies; a dry run walks as a real one would and copies and makes nothing.
enum class RunKind { Real, Dry };

// Whether a real run keeps what undoing it needs: a journal of what it made, and each file it
// replaced, in a hidden folder of the destination (tandrel-join --undoable).
enum class Undo { None, Journal };

// Files-only mode: whether hidden subfolders (".config", a folder marked hidden) are entered.
enum class HiddenFolders { Skip, Enter };

struct PlannedCopy {
    // Each file's fate, listed in join/copy/PlannedAction.h: only what names one includes the
    // list, and a new one rebuilds only that.
    enum class Action : std::uint8_t;
    // Exclude: what left it out.
    enum class LeftOutBy : std::uint8_t { HiddenFolder, Filter };
    // A copy told as made (Copy, Replace): written, or, in files-only mode where the later file
    // wins, counted as the replacement a copy of every file in turn would have made, while a
    // later file of its name was written in its place.
    enum class Made { Written, CountedInTurn };
    Action action;
    fs::path source;
    fs::path target;         // none for Skip
    fs::path earlier;        // Collide: the file of this run that it replaces
    std::uint64_t bytes = 0; // a copy made: its size
    Made made = Made::Written;
    LeftOutBy leftOutBy = LeftOutBy::HiddenFolder;
};

// Whether the events of each file carry its source and target paths. Left out, a file's event
// says only its fate and size, and a file at depth 20,000 costs what one at depth 5 does.
enum class FileNames { Told, Left };

struct JoinTally;

// What the walk and the copies tell of each file as they reach it, on the thread that walks.
class FileEvents {
public:
    virtual ~FileEvents() = default;
    virtual FileNames fileNames() const = 0;
    // A dry run's decision for a file, in the order a real run would reach them.
    virtual void planned(const PlannedCopy& copy) = 0;
    // A file handed to the copies, in the order a single thread would copy them.
    virtual void handed(const PlannedCopy& copy) = 0;
    // A file or folder left out by rule (Skip, Exclude).
    virtual void skipped(const PlannedCopy& copy) = 0;
    // A copy made (Copy or Replace, with its size), as copies end. In files-only mode a file
    // whose name a later file of the entry takes is not copied; it counts, at the entry's end,
    // as the replacement that a copy of every file in turn would have made.
    virtual void ended(const PlannedCopy& copy) = 0;
    // Copies told of before that did not reach the destination after all: those of a new
    // folder filled under a hidden name that could not be given its own. copies: what they
    // counted, now taken back.
    virtual void takenBack(const fs::path& folder, const JoinTally& copies) {
        (void)folder, (void)copies;
    }
};

struct JoinTally {
    std::uint64_t copied = 0;   // to a new name
    std::uint64_t replaced = 0; // over a file that was there
    std::uint64_t skipped = 0;  // "~" names in files-only mode
    std::uint64_t collided = 0; // files-only: over a file copied earlier in the same run
    std::uint64_t excluded = 0; // hidden folders not entered, and what a filter left out
    // The same-name rules' files, none of them written but those kept both:
    std::uint64_t keptBoth = 0;   // copied to a free name, "NAME (2).EXT"
    std::uint64_t unchanged = 0;  // the target equals them already
    std::uint64_t identical = 0;  // the target holds their content already
    std::uint64_t kept = 0;       // the target stays, by the rule
    std::uint64_t newer = 0;      // the target is newer than they are and stays (-u)
    std::uint64_t superseded = 0; // a later file of their name took the name
    std::uint64_t bytes = 0;      // of the files copied or replaced

    JoinTally& operator+=(const JoinTally& other) { return each(other, 1); }
    // Each count less that of other, a part of this tally.
    JoinTally& operator-=(const JoinTally& other) { return each(other, -1); }

private:
    JoinTally& each(const JoinTally& other, int sign) {
        for (std::uint64_t JoinTally::*count :
             {&JoinTally::copied, &JoinTally::replaced, &JoinTally::skipped, &JoinTally::collided,
              &JoinTally::excluded, &JoinTally::keptBoth, &JoinTally::unchanged,
              &JoinTally::identical, &JoinTally::kept, &JoinTally::newer, &JoinTally::superseded,
              &JoinTally::bytes})
            this->*count = sign > 0 ? this->*count + other.*count : this->*count - other.*count;
        return *this;
    }
};
// A count added to JoinTally is added to each() too: until it is, this fails.
static_assert(sizeof(JoinTally) == 12 * sizeof(std::uint64_t), "a count missing from each()");

} // namespace tandrel
