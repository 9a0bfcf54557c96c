/*
 * Writes and reads the journal of an undoable run. start() makes or opens ".tandrel-undo" in the
 * destination, checks that it is the user's own, takes its lock, makes a numbered run folder and
 * writes a header that names the destination, the start time and the sources. During the run,
 * write(), hiddenFolder() and nameFolder() append one tab-separated line per step under mutex_,
 * each flushed before the call returns. close() either appends "end" or, when nothing followed the
 * header, removes the run folder again. read() and readMoves() parse the lines back, and parse()
 * rejects any path that could lead out of the destination.
 */
#include "join/copy/UndoJournal.h"

#include "join/platform/Escaping.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace tandrel {

namespace {

using Kind = UndoJournal::Record::Kind;

// read() requires this exact first line, and it treats a file that holds only a prefix of it (plus
// "destination\t") as a run that did nothing.
constexpr char kHeader[] = "tandrel-join undo journal 1";

// Run folders are this prefix plus a decimal number, which runNumber() parses.
constexpr char kRunPrefix[] = "run-";

// The number after the last run's in folder: runs are told apart and ordered by it.
std::uint64_t nextRunNumber(const platform::FolderHandle& folder, std::error_code& ec) {
    // Stays 0 when no entry parses as a numbered run, so the first run is "run-1". Entries such as
    // "run-3", "run-7" and "notes" give 8. runNumber() caps the number at 19 digits, so adding 1
    // cannot wrap. A listing error is left in ec for the caller to check.
    std::uint64_t last = 0;
    folder.list(
        [&](const platform::FolderEntry& entry) {
            std::uint64_t number = 0;
            if (UndoJournal::runNumber(platform::displayText(entry.name), number))
                last = std::max(last, number);
        },
        ec);
    return last + 1;
}

// ".tandrel-undo" in destination, made or found, and on its handle the user's own and private:
// nobody else could have put anything in it unseen.
platform::FolderHandle undoFolder(const platform::FolderHandle& destination, std::error_code& ec) {
    using Trust = platform::FolderHandle::Trust;
    // The mode result is not looked at; only ec decides whether the folder was made.
    std::error_code modeEc;
    platform::FolderHandle folder = destination.makeChild(UndoJournal::kFolder, 0700, ec, modeEc);
    if (ec == std::errc::file_exists) // an earlier run's
        folder = destination.openChild(UndoJournal::kFolder, platform::Follow::NoLinks, ec);
    // When making or opening failed, Own is used only so that ec keeps that error and is not
    // overwritten by a trust error.
    const Trust trust = ec ? Trust::Own : folder.trust(destination);
    if (trust != Trust::Own)
        ec = trust == Trust::Shared ? platform::CopyError::SharedFolder
                                    : platform::CopyError::ForeignFolder;
    // Any error yields an empty handle, so a caller can never use a folder that failed the check.
    return ec ? platform::FolderHandle() : std::move(folder);
}

// These are the first fields of record lines; parse() matches the same words.
const char* word(Kind kind) {
    switch (kind) {
    case Kind::Making:
        return "making";
    case Kind::Folder:
        return "folder";
    case Kind::Create:
        return "create";
    case Kind::Replace:
        return "replace";
    case Kind::Placed:
        return "placed";
    case Kind::Moved:
        return "moved";
    }
    return "";
}

// getline stops without a trailing empty field, so "a\tb\t" gives two fields. Inner empty fields
// stay: "a\t\tb" gives three. An empty line gives none, which parse() rejects.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

bool number(const std::string& text, std::uint64_t& out) {
    // Rejecting every non-digit first keeps out the signs and leading spaces that stoull would
    // accept. stoull then throws only when the value exceeds 64 bits, which turns into false.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    try {
        out = std::stoull(text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool signedNumber(const std::string& text, std::int64_t& out) {
    std::uint64_t magnitude = 0;
    // A single leading '-' is allowed: "-5" gives -5, while "-" and "--5" fail because their
    // magnitude is not a number.
    const bool negative = !text.empty() && text[0] == '-';
    if (!number(negative ? text.substr(1) : text, magnitude))
        return false;
    out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// One record line, "KIND<tab>PATH[<tab>DEVICE<tab>FILE[<tab>SIZE<tab>TIME[<tab>KEPT]]]", or
// "placed"/"moved" and PATH, DEVICE, FILE, CHANGED, BEFORE.
bool parse(const std::vector<std::string>& f, UndoJournal::Record& r) {
    const std::string kind = f.empty() ? std::string() : f[0];
    // These records share the create shape, so they are read as one. The size slot then becomes
    // changed and the time slot becomes before, and size and modified are zeroed. For example,
    // "moved\tx\t5\t9\t300\t200" gives changed 300 and before 200. A placed or moved line with
    // another field count falls through and gets want 0.
    if ((kind == "placed" || kind == "moved") && f.size() == 6) {
        std::vector<std::string> asCreate = f; // the same shape as a created file's
        asCreate[0] = "create";
        const bool read = parse(asCreate, r);
        r.kind = kind == "placed" ? Kind::Placed : Kind::Moved;
        r.changed = static_cast<std::int64_t>(r.size);
        r.before = r.modified;
        r.size = 0;
        r.modified = 0;
        // The changed field must also have fewer than 20 digits.
        return read && f[4].size() < 20;
    }
    // The exact field count for each kind: a path only for making, the identity for folder, plus
    // size and time for create, plus the kept name for replace.
    const size_t want = kind == "making"    ? 2
                        : kind == "folder"  ? 4
                        : kind == "create"  ? 6
                        : kind == "replace" ? 7
                                            : 0;
    if (want == 0 || f.size() != want)
        return false;
    r.kind = want == 2   ? Kind::Making
             : want == 4 ? Kind::Folder
             : want == 6 ? Kind::Create
                         : Kind::Replace;
    std::string path;
    // The path must unescape, be non-empty and not start with '/'; every kind except making also
    // needs a numeric device and file.
    if (!UndoJournal::unescaped(f[1], path) || path.empty() || path.front() == '/' ||
        (want > 2 && (!number(f[2], r.copy.device) || !number(f[3], r.copy.file))))
        return false;
    r.path = platform::pathFromNarrow(path, true);
    // Catches any root the platform's path type finds beyond a leading '/', such as a drive prefix
    // where paths have one.
    if (r.path.has_root_name() || r.path.has_root_directory())
        return false;
    // A trailing separator, as in "a/", iterates to an empty last element and is rejected here as
    // well.
    for (const fs::path& part : r.path) // never a way out of the destination
        if (part == ".." || part == "." || part.empty())
            return false;
    if (want >= 6 && (!number(f[4], r.size) || !signedNumber(f[5], r.modified)))
        return false;
    if (want == 7) {
        // The kept name must be all digits, as nextKept() makes it.
        r.kept = f[6];
        if (r.kept.empty() || r.kept.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<UndoJournal> UndoJournal::start(const platform::FolderHandle& destination,
                                                std::error_code& ec,
                                                const std::vector<fs::path>& sources) {
    platform::FolderHandle folder;
    platform::FolderLock lock;
    // When the folder was removed between opening and locking, it is made again, up to three
    // times. Any error, or a folder still present, ends the loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        folder = undoFolder(destination, ec);
        if (!ec)
            lock = platform::FolderLock::take(folder, ec);
        if (ec || !folder.isGone())
            break; // else an undo removed it as the run found it: it is made anew
    }
    if (ec)
        return nullptr;
    // Out of Explorer's sight too; a folder left in sight still works.
    folder.setSight(platform::FolderHandle::Sight::Hidden);
    platform::FolderHandle run;
    std::string name;
    std::error_code modeEc;
    // Taken by making its folder: another that made it first has it, and the next is tried.
    std::uint64_t number = nextRunNumber(folder, ec);
    for (int attempt = 0; !ec && attempt < 100; ++attempt, ++number) {
        name = kRunPrefix + std::to_string(number);
        run = folder.makeChild(name, 0700, ec, modeEc);
        if (ec != std::errc::file_exists && ec != platform::CopyError::OldFolder)
            break;
    }
    if (ec)
        return nullptr;
    // The journal is made new in the fresh run folder. The handle belongs to the journal from here
    // on and is closed in the destructor.
    std::FILE* file = run.openFile(kJournal, platform::FolderHandle::Open::NewToAppend, ec);
    if (!file)
        return nullptr;
    std::unique_ptr<UndoJournal> journal(
        new UndoJournal(std::move(lock), std::move(folder), std::move(run), std::move(name), file));
    // read() requires this second line as exactly three fields: the word, then the device and file
    // numbers.
    const platform::FileId id = destination.id();
    // Nanoseconds since the system clock's epoch, which read() parses as a signed number.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::string head = std::string(kHeader) + "\n" + "destination\t" + std::to_string(id.device) +
                       "\t" + std::to_string(id.file) + "\n" + "started\t" +
                       std::to_string(now.count()) + "\n";
    // Escaping keeps a tab or line end in a source name from splitting the field or the line.
    for (const fs::path& source : sources)
        head += "source\t" + escaped(platform::displayText(source)) + "\n";
    if (!journal->put(head, ec))
        return nullptr;
    // onlyHeader() compares the journal's size on disk with this value to tell that nothing else
    // was written.
    journal->headerBytes_ = head.size();
    return journal;
}

UndoJournal::UndoJournal(platform::FolderLock lock, platform::FolderHandle undoFolder,
                         platform::FolderHandle run, std::string name, std::FILE* file)
    : lock_(std::move(lock)), undoFolder_(std::move(undoFolder)), run_(std::move(run)),
      name_(std::move(name)), file_(file) {}

// Members are destroyed after this body, so the journal is closed before lock_ is released.
UndoJournal::~UndoJournal() {
    std::fclose(file_);
}

std::string UndoJournal::nextKept() {
    // Workers call this at the same time. The first call returns "1", the next "2", and so on,
    // which gives the all-digit form parse() demands for kept names.
    std::lock_guard<std::mutex> lock(mutex_);
    return std::to_string(++kept_);
}

bool UndoJournal::write(const Record& r, std::error_code& ec) {
    // Holding the lock over both counting and writing keeps lines from different workers from
    // interleaving.
    std::lock_guard<std::mutex> lock(mutex_);
    ++records_; // counted before the line: one cut short by a full disk is no empty run
    return putLocked(line(r), ec);
}

std::string UndoJournal::line(const Record& r) {
    // generic_u8string puts '/' between names whatever the platform. For example, a folder "a/b"
    // with device 5 and file 9 gives "folder\ta/b\t5\t9\n".
    std::string line = std::string(word(r.kind)) + "\t" + escaped(r.path.generic_u8string());
    if (r.kind == Kind::Making)
        return line + "\n";
    line += "\t" + std::to_string(r.copy.device) + "\t" + std::to_string(r.copy.file);
    // Placed and moved put changed and before where create puts size and time. The number of
    // fields matches what parse() expects for each kind.
    if (r.kind == Kind::Placed || r.kind == Kind::Moved)
        return line + "\t" + std::to_string(r.changed) + "\t" + std::to_string(r.before) + "\n";
    if (r.kind != Kind::Folder)
        line += "\t" + std::to_string(r.size) + "\t" + std::to_string(r.modified);
    if (r.kind == Kind::Replace)
        line += "\t" + r.kept;
    return line + "\n";
}

void UndoJournal::end() {
    std::error_code ec;
    // A write error is dropped; a journal without "end" reads as a killed run.
    put("end\n", ec);
}

std::uint64_t UndoJournal::close(const platform::FolderHandle& destination) {
    using platform::FolderHandle;
    // The run did something. Its folder stays, and the return value is the sum of the sizes of the
    // regular files directly in it, with links and subfolders not counted. A listing error leaves
    // a partial sum.
    if (!onlyHeader(destination)) {
        end();
        std::uint64_t bytes = 0;
        std::error_code ec;
        run_.list(
            [&](const platform::FolderEntry& entry) {
                std::error_code inspectEc;
                const platform::ChildInfo info =
                    run_.inspect(entry.name, platform::Follow::NoLinks, inspectEc);
                if (!inspectEc && info.kind == platform::ChildInfo::Kind::File)
                    bytes += info.size;
            },
            ec);
        return bytes;
    }
    std::error_code ec;
    run_.removeFile(kJournal, ec);
    if (!ec)
        undoFolder_.removeFolder(name_, ec);
    if (ec) {
        end(); // left whole, as an ended run's
        return 0;
    }
    // The identity check keeps a folder that someone else put under the same name from being
    // removed.
    const platform::ChildInfo undo = destination.inspect(kFolder, platform::Follow::NoLinks, ec);
    if (!ec && undo.kind == platform::ChildInfo::Kind::Folder && undo.id == undoFolder_.id())
        destination.removeFolder(kFolder, ec); // only when no other run is kept there
    return 0;
}

// Whether the run wrote nothing: no record, and its folder, the user's own, holds the journal
// alone, the user's own, as long as its header, as the file system says.
bool UndoJournal::onlyHeader(const platform::FolderHandle& destination) const {
    using platform::FolderHandle;
    // Any record, an invalid destination handle, or a run folder or journal that is not the user's
    // own keeps the run.
    if (records_ != 0 || !destination.valid() ||
        run_.trust(destination) != FolderHandle::Trust::Own ||
        run_.trustFile(kJournal, destination) != FolderHandle::Trust::Own)
        return false;
    std::error_code ec;
    size_t names = 0;
    // Every name counts: one kept file or moves file next to the journal makes more than one.
    run_.list([&](const platform::FolderEntry&) { ++names; }, ec);
    const platform::ChildInfo journal = run_.inspect(kJournal, platform::Follow::NoLinks, ec);
    // Even a single "end" line makes the size differ from headerBytes_.
    return !ec && names == 1 && journal.size == headerBytes_;
}

fs::path UndoJournal::hiddenFolder(const fs::path& below, std::error_code& ec) {
    // The counter is taken under the lock so that two workers never get the same hidden name.
    std::uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        number = ++folders_;
    }
    Record record;
    record.kind = Kind::Making;
    // For example, the third folder of run-4 under below "a/b" is recorded as
    // "a/.tandrel-run-4-3.new". When below has no parent, the hidden name alone is recorded.
    const fs::path hidden = ".tandrel-" + name_ + "-" + std::to_string(number) + ".new";
    record.path = below.parent_path() / hidden;
    // An empty path means the record was not written, so the folder must not be made.
    return write(record, ec) ? hidden : fs::path();
}

void UndoJournal::nameFolder(const platform::FolderHandle& parent, const fs::path& hidden,
                             const fs::path& name, const fs::path& below,
                             const platform::FileId& id, std::error_code& ec) {
    Record record;
    record.kind = Kind::Folder;
    record.path = below;
    record.copy = id;
    // The folder record goes to the journal before the move. If the write fails, the move is never
    // tried.
    if (write(record, ec))
        parent.move(hidden, parent, name, platform::FolderHandle::Move::NoReplace, ec);
    if (!ec)
        return;
    std::error_code removeEc;
    // Its error is ignored so that ec keeps the first failure.
    parent.removeFolder(hidden, removeEc); // empty still: nothing went in
}

// Each record reaches the system before the step it tells of: a kill loses none.
bool UndoJournal::put(const std::string& line, std::error_code& ec) {
    std::lock_guard<std::mutex> lock(mutex_);
    return putLocked(line, ec);
}

bool UndoJournal::putLocked(const std::string& line, std::error_code& ec) {
    // errno is cleared so that a stale value is not reported. When fwrite or fflush fails without
    // setting errno, EIO stands in.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category()); // a full disk
        return false;
    }
    return true;
}

bool UndoJournal::runNumber(const std::string& name, std::uint64_t& out) {
    // sizeof counts the terminating NUL, so prefix is 4. One to 19 digits with no leading zero are
    // accepted: "run-12" gives 12, while "run-012", "run-" and "run-5-x" fail.
    const size_t prefix = sizeof kRunPrefix - 1;
    return name.compare(0, prefix, kRunPrefix) == 0 && name.size() <= prefix + 19 &&
           name.size() > prefix && name[prefix] != '0' && number(name.substr(prefix), out);
}

bool UndoJournal::runBefore(const std::string& a, const std::string& b) {
    std::uint64_t first = 0, second = 0;
    const bool numbered = runNumber(a, first), otherNumbered = runNumber(b, second);
    // Unnumbered names sort before numbered ones and among themselves by text. Numbered ones sort
    // by value, so "run-9" comes before "run-10" although it is the greater string.
    if (numbered != otherNumbered)
        return otherNumbered;
    return numbered ? first < second : a < b;
}

bool UndoJournal::read(std::FILE* file, Contents& contents, std::string& why) {
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::vector<std::string> lines;
    size_t from = 0;
    // Only complete lines are kept; any text after the last line end is dropped.
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    // What follows the last line end was cut short by a kill: its step was never taken. A run
    // killed before its journal named the destination did nothing at all.
    const std::string head = std::string(kHeader) + "\n" + "destination\t";
    // Only the shorter of text and head is compared. An empty file, or one holding just part of
    // the header, returns true with begun left false.
    if (lines.size() < 2 && head.compare(0, std::min(text.size(), head.size()), text, 0,
                                         std::min(text.size(), head.size())) == 0)
        return true;
    if (lines.size() < 2 || lines[0] != kHeader) {
        why = "not a journal of tandrel-join";
        return false;
    }
    const std::vector<std::string> named = fields(lines[1]);
    if (named.size() != 3 || named[0] != "destination" ||
        !number(named[1], contents.destination.device) ||
        !number(named[2], contents.destination.file)) {
        why = "line 2 does not name the destination";
        return false;
    }
    contents.begun = true;
    for (size_t i = 2; i < lines.size(); ++i) {
        // After "end", any further line is damage, even a second "end".
        if (contents.ended || lines[i] == "end") {
            if (contents.ended || lines[i] != "end") {
                // Line numbers in why count from 1.
                why = "line " + std::to_string(i + 1) + " follows the end";
                return false;
            }
            contents.ended = true;
            continue;
        }
        const std::vector<std::string> f = fields(lines[i]);
        std::string source;
        if (f.size() == 2 && f[0] == "started" && signedNumber(f[1], contents.started))
            continue;
        if (f.size() == 2 && f[0] == "source" && unescaped(f[1], source)) {
            contents.sources.push_back(source);
            continue;
        }
        Record record;
        if (!parse(f, record)) {
            why = "line " + std::to_string(i + 1) + " cannot be read";
            return false;
        }
        contents.records.push_back(std::move(record));
    }
    return true;
}

bool UndoJournal::readMoves(std::FILE* file, std::vector<Record>& moves) {
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    size_t from = 0;
    // An empty file gives no moves and true. Records are appended to what moves already holds, and
    // a line of any kind other than moved is damage.
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        Record record;
        if (!parse(fields(text.substr(from, end - from)), record) || record.kind != Kind::Moved)
            return false;
        moves.push_back(std::move(record));
    }
    return true;
}

// With backslashes doubled and C0 bytes written as \xHH, a tab becomes "\x09". That is the only
// escape form unescaped() accepts apart from "\\".
std::string UndoJournal::escaped(const std::string& text) {
    // Byte by byte, as unescaped() reads them back: a name that is not UTF-8 stays as it is.
    static constexpr Escaping kJournal{Escaping::Bytes::Each, Escaping::Controls::C0,
                                       Escaping::Backslash::Doubled};
    return kJournal.escaped(text);
}

bool UndoJournal::unescaped(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A doubled backslash stands for one.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Fewer than three characters after the backslash, or anything other than 'x', is damage;
        // a lone trailing backslash fails too.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return false;
        const std::string hex = text.substr(i + 2, 2);
        // Only lowercase digits are accepted, which is what the %02x in escape() writes.
        if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        // Skips the 'x' and both digits; the loop adds one more. For example, "\x41" gives 'A'.
        i += 3;
    }
    return true;
}

} // namespace tandrel
