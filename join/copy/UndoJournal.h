#pragma once
// What an undoable run did to its destination, written as it does it so that a run killed at any
// instant can still be undone: the folders it made, the files it created, and for each file it
// replaced, where the file that was there is kept. It all lies in a hidden run folder of the
// destination, ".tandrel-undo/run-<number>", beside the kept files; the journal is one
// text record a line, each written through before the step it tells of. The run holds the lock
// of ".tandrel-undo" while it works, as an undo does.

#include "join/platform/FolderHandle.h"
#include "join/platform/FolderLock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tandrel {

namespace fs = std::filesystem;

class UndoJournal {
public:
    static constexpr char kFolder[] = ".tandrel-undo";
    static constexpr char kJournal[] = "journal";

    // A step of the run, as the journal holds it. path is below the destination, "/" between
    // its names; copy is the file the run made there (its identity, size and time). A folder is
    // made under a hidden name first (Making, the hidden name's path), then recorded (Folder)
    // and named: nobody sees it before the journal knows it. Once a copy is in place, Placed
    // tells its change time there, and for a replacement the replaced file's just before
    // (before); an undo that puts a file back tells the run before it, in a file of Moved
    // records in its run folder, how that changed the file's change time (before to changed).
    struct Record {
        enum class Kind { Folder, Create, Replace, Making, Placed, Moved } kind = Kind::Create;
        fs::path path;
        platform::FileId copy;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::string kept; // Replace: the name in the run folder the replaced file is kept under
        std::int64_t changed = 0; // Placed, Moved: the file's change time (ctime), ns
        std::int64_t before = 0;  // Placed: the replaced file's before (0: none); Moved: from
    };
    struct Contents {
        platform::FileId destination;
        std::vector<Record> records;
        bool ended = false;       // the run ended (else it was killed, or is still at work)
        bool begun = false;       // the journal names its destination (a run killed at once: not)
        std::int64_t started = 0; // when the run began (ns since 1970 UTC; 0: untold)
        std::vector<std::string> sources; // the run's entries, as it was given them
    };

    // Makes a new run folder in destination and starts its journal; null with ec set when it
    // cannot (the run then does not start: an undoable run promised to be undoable), among
    // others when ".tandrel-undo" is not the user's own and private, or is locked.
    // The journal names the run's sources and when it began, for the undo to say.
    static std::unique_ptr<UndoJournal> start(const platform::FolderHandle& destination,
                                              std::error_code& ec,
                                              const std::vector<fs::path>& sources = {});
    ~UndoJournal();

    const platform::FolderHandle& runFolder() const { return run_; }
    // The name the next replaced file is kept under in the run folder.
    std::string nextKept();

    // Each returns false with ec set when the record could not be written: the step must not be
    // taken then.
    bool write(const Record& record, std::error_code& ec);
    // Marks the run as ended; what a run killed mid-way lacks.
    void end();
    // Ends the run, and when it wrote nothing, leaves no run folder: the folder goes, if it is
    // the user's own and holds only the journal's header, and the undo folder with it when no
    // other run is kept there (destination: the folder the run joined into). The bytes the run
    // folder keeps, sized through its handle; 0 when it went.
    std::uint64_t close(const platform::FolderHandle& destination);
    // The first and last steps of a new folder, below being its path below the destination:
    // the hidden name it is made under in its parent, once the journal says so; then, with the
    // folder made (its identity id), its record and its move to name in parent, never over
    // anything there (file_exists then, the hidden folder removed).
    fs::path hiddenFolder(const fs::path& below, std::error_code& ec);
    void nameFolder(const platform::FolderHandle& parent, const fs::path& hidden,
                    const fs::path& name, const fs::path& below, const platform::FileId& id,
                    std::error_code& ec);

    // The order of the runs into a destination, by their run folders' names: each run takes the
    // next number there, made in one step (mkdir), so no clock or process decides. Folders of
    // older versions ("run-<UTC time>-<process>") come first, by their names.
    static bool runBefore(const std::string& a, const std::string& b);
    // The run's number, when name is a numbered run folder's.
    static bool runNumber(const std::string& name, std::uint64_t& number);

    // Reads a journal; false with why set when it is damaged (a last line cut short by a kill is
    // no damage: the step it told of was never taken).
    static bool read(std::FILE* file, Contents& contents, std::string& why);
    // Reads a file of Moved records (a kill may cut its last line short); false when damaged.
    static bool readMoves(std::FILE* file, std::vector<Record>& moves);
    static constexpr char kMovesPrefix[] = "moved-"; // the name of each such file begins so
    // The record line, as write() writes it.
    static std::string line(const Record& record);
    // How a path is written in a record: "\" doubled, tab, line ends and bytes below 0x20 as \xHH.
    static std::string escaped(const std::string& text);
    static bool unescaped(const std::string& text, std::string& out);

private:
    UndoJournal(platform::FolderLock lock, platform::FolderHandle undoFolder,
                platform::FolderHandle run, std::string name, std::FILE* file);
    bool onlyHeader(const platform::FolderHandle& destination) const;
    bool put(const std::string& line, std::error_code& ec);
    bool putLocked(const std::string& line, std::error_code& ec); // mutex_ held

    platform::FolderLock lock_;
    platform::FolderHandle undoFolder_;
    platform::FolderHandle run_;
    const std::string name_; // the run folder's
    std::FILE* file_;
    std::mutex mutex_; // the copies write from their workers
    std::uint64_t kept_ = 0;
    std::uint64_t folders_ = 0;
    std::uint64_t records_ = 0;     // written after the header
    std::uint64_t headerBytes_ = 0; // the journal's header
};

} // namespace tandrel
