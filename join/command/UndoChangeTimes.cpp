/*
 * Keeps, for each copy a run made (keyed by path, device and file number), the set of change times
 * that still count as the run's own. read seeds that set from Placed records, then follows Moved
 * records from the run folder's moves files; unchanged, placed and before answer from it. tell
 * heeds a move this undo made and appends it to a moves file in the earlier run's folder.
 */
#include "join/command/UndoChangeTimes.h"

#include "join/platform/Platform.h"

namespace tandrel {

namespace {

using Kind = UndoJournal::Record::Kind;

// Tabs separate the parts, so two copies at one path with different file numbers get separate
// entries.
std::string key(const UndoJournal::Record& r) {
    return r.path.generic_u8string() + "\t" + std::to_string(r.copy.device) + "\t" +
           std::to_string(r.copy.file);
}

std::vector<std::string> movesIn(const platform::FolderHandle& run) {
    std::vector<std::string> names;
    std::error_code ec;
    run.list(
        [&](const platform::FolderEntry& entry) {
            const std::string name = platform::displayText(entry.name);
            if (name.rfind(UndoJournal::kMovesPrefix, 0) == 0)
                names.push_back(name);
        },
        ec);
    return names;
}

} // namespace

void UndoChangeTimes::read(const std::vector<UndoJournal::Record>& records,
                           const platform::FolderHandle& run, const platform::FolderHandle& top) {
    for (const UndoJournal::Record& r : records)
        if (r.kind == Kind::Placed) {
            accepted_[key(r)].insert(r.changed);
            if (r.before != 0)
                before_[key(r)] = r.before;
        }
    std::vector<UndoJournal::Record> moves;
    for (const std::string& name : movesIn(run)) {
        std::error_code ec;
        if (run.trustFile(name, top) != platform::FolderHandle::Trust::Own)
            continue; // none but the user's own is heard: the undo then keeps the file
        const std::unique_ptr<std::FILE, FileCloser> file(
            run.openFile(name, platform::FolderHandle::Open::ToRead, ec));
        std::vector<UndoJournal::Record> read;
        if (file && UndoJournal::readMoves(file.get(), read))
            moves.insert(moves.end(), read.begin(), read.end());
    }
    // Each move goes on from a change time heard already, so a chain of undos is followed.
    for (bool grew = true; grew;) {
        // Repeats until a pass adds nothing. With B to C listed before A to B and A accepted, pass
        // one adds B, pass two adds C and pass three adds nothing.
        grew = false;
        for (const UndoJournal::Record& m : moves)
            grew |= heed(m);
    }
}

bool UndoChangeTimes::heed(const UndoJournal::Record& moved) {
    const auto times = accepted_.find(key(moved));
    // True only when the move starts from an accepted time and its new time was not yet in the
    // set, which keeps the loop in read finite.
    return times != accepted_.end() && times->second.count(moved.before) > 0 &&
           times->second.insert(moved.changed).second;
}

bool UndoChangeTimes::unchanged(const UndoJournal::Record& r, std::int64_t changed) const {
    const auto told = accepted_.find(key(r));
    // Accepts any time when none is known: for an untold time (0), for an unknown copy, or for an
    // empty set.
    return changed == 0 || told == accepted_.end() || told->second.empty() ||
           told->second.count(changed) > 0;
}

bool UndoChangeTimes::placed(const UndoJournal::Record& r) const {
    return accepted_.count(key(r)) > 0;
}

std::int64_t UndoChangeTimes::before(const UndoJournal::Record& r) const {
    const auto told = before_.find(key(r));
    return told == before_.end() ? 0 : told->second;
}

void UndoChangeTimes::tell(const platform::FolderHandle& earlier, const std::string& name,
                           const UndoJournal::Record& moved) {
    // Heeded first, so this undo accepts the new time even when there is no earlier run folder to
    // tell.
    heed(moved);
    if (!earlier.valid())
        return;
    std::error_code ec;
    // Tries the names ending "-0" to "-99" until one opens as NewToAppend; once open, the file is
    // reused for every later tell.
    for (int attempt = 0; !moves_ && attempt < 100; ++attempt)
        moves_.reset(
            earlier.openFile(UndoJournal::kMovesPrefix + name + "-" + std::to_string(attempt),
                             platform::FolderHandle::Open::NewToAppend, ec));
    const std::string line = UndoJournal::line(moved);
    if (moves_)
        std::fwrite(line.data(), 1, line.size(), moves_.get()), std::fflush(moves_.get());
}

void UndoChangeTimes::removeMoves(const platform::FolderHandle& run) {
    for (const std::string& name : movesIn(run)) {
        std::error_code ec;
        run.removeFile(name, ec);
    }
}

} // namespace tandrel
