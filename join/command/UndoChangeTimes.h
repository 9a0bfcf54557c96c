#pragma once
// The change times (ctime) a run's copies may show and still be the run's own, unchanged: the
// one each had once in place, and those an undo of a later run gave it by putting it back. A
// change time no user can set back: an edit that keeps the size and sets the time back is seen.

#include "join/copy/UndoJournal.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tandrel {

class UndoChangeTimes {
public:
    // From the run's journal, and the files of Moved records in its run folder that are the
    // user's own (top: the destination).
    void read(const std::vector<UndoJournal::Record>& records, const platform::FolderHandle& run,
              const platform::FolderHandle& top);
    // Whether the copy r made may show the change time changed: also where none was told.
    bool unchanged(const UndoJournal::Record& r, std::int64_t changed) const;
    // Whether the journal told that the copy r made was in place.
    bool placed(const UndoJournal::Record& r) const;
    // The change time the file r replaced had as the run found it; 0 when untold.
    std::int64_t before(const UndoJournal::Record& r) const;
    // Heeds that putting back a file moved its change time (a Moved record): it may be a copy
    // of this run (one it replaced itself), or of the run before, which is told (its run folder
    // earlier, when valid; this undo's run folder is name).
    void tell(const platform::FolderHandle& earlier, const std::string& name,
              const UndoJournal::Record& moved);
    // Removes the files of Moved records from the run folder run, the run undone whole.
    static void removeMoves(const platform::FolderHandle& run);

private:
    bool heed(const UndoJournal::Record& moved);
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::map<std::string, std::set<std::int64_t>> accepted_;
    std::map<std::string, std::int64_t> before_;
    std::unique_ptr<std::FILE, FileCloser> moves_; // to the run before, once opened
};

} // namespace tandrel
