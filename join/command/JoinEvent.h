#pragma once
// What a join run reports, as data: each front turns the events into its own words (the
// window into its boxes, tandrel-join into lines, records and counts). Counts a front shows
// are counts of these events.

#include "join/command/JoinNote.h"
#include "join/copy/CopyFailures.h"
#include "join/copy/CopyPlan.h"

#include <cstddef>
#include <string>

namespace tandrel {

// What an undo did, or would do in a dry undo, with a path below the destination, or kept and
// why (its reason in words).
struct UndoStep {
    enum class Action { Removed, Restored, FolderRemoved, Kept, KeptFolder, Refused, Failed };
    Action action = Action::Removed;
    fs::path path;
    std::string reason;
};

struct JoinEvent {
    enum class Type {
        EntryStarted, // entry: a source folder's turn has come
        Planned,      // file: a dry run's decision (file.action), in the order a run reaches it
        Handed,       // file: handed to the copies, in the order a single thread copies them
        Copied,       // file: a copy made to a name that held no file (file.bytes: its size)
        Replaced,     // file: a copy made over a file that was there
        Skipped,      // file: left out by rule (files-only mode: a name that begins with "~")
        Failed,       // failure: a file, folder or entry not joined, with its kind and code
        Unlisted,     // failure.kind, failure.files: failures of a kind counted, not listed
        EntryFailed,  // text: a step of the entry failed as a whole; the run went on
        Note,         // note: what the run kept, but not as asked
        Storage,      // note: what the entry's source and destination were found to be, and
                      // the copies in flight chosen for them; once an entry, after EntryStarted
        TakenBack,    // tally: copies told before that did not reach the destination after all
                      // (path: the new folder they filled, whose name another took first)
        Done,         // tally: the run has ended; every copy it made has been told
        Undone,       // undo: a step of an undo (tandrel-join --undo), done, kept or failed
    };
    Type type = Type::Done;
    size_t entry = 0;   // the entry's place in the request's list
    fs::path path;      // EntryStarted: the entry as the list holds it
    PlannedCopy file{}; // Planned, Handed, Copied, Replaced, Skipped
    CopyFailures::Line failure{};
    std::string text;           // EntryFailed
    JoinNote note;              // Note, Storage: its kind and counts; noteText() says it
    std::uint64_t undoKept = 0; // Done: the bytes an undoable run keeps for --undo (0: none)
    JoinTally tally; // Done: what the engine counted itself (collisions among them); TakenBack
    UndoStep undo;   // Undone
};

class JoinEvents {
public:
    virtual ~JoinEvents() = default;
    // On the thread that runs the join, in the order the run met them.
    virtual void event(const JoinEvent& event) = 0;
    // Between events, at most every few milliseconds: a front redraws its progress here.
    virtual void idle() {}
    // Whether each file's events carry its paths (a dry run's always do); a front that only
    // counts leaves them out, and a deep tree costs it no more per file.
    virtual FileNames fileNames() const { return FileNames::Told; }
};

} // namespace tandrel
