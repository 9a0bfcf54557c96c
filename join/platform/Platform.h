#pragma once
// The little the standard library lacks, behind one header: a POSIX and a Win32 implementation.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace tandrel::platform {

namespace fs = std::filesystem;

// Identity of a file system object (device and inode, or volume and file index).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId& other) const {
        return device == other.device && file == other.file;
    }
    bool operator!=(const FileId& other) const { return !(*this == other); }
};

enum class EntryKind { File, Folder, Other, Unknown };

// How a folder tells names apart: byte by byte, or with case folded (Windows, FAT, exFAT, SMB,
// an ext4 folder with casefolding).
enum class NameCase { Exact, Folded };
// The key under which a folder of that rule files name: two names with one key are one target.
fs::path::string_type sameNameKey(const fs::path& name, NameCase rule);

struct FolderEntry {
    fs::path name;       // bare name, never "." or ".."
    EntryKind kind;      // of the object named, links followed; Unknown when unreadable
    bool hidden = false; // a leading "." on POSIX, the hidden or system attribute on Windows
    bool link = false;   // the entry itself is a symbolic link or junction
};

// The permission bits that new files and folders do not get (the umask). Where the system cannot
// show it, reading it means setting it for a moment: read it on one thread, before a run.
unsigned fileCreationMask();

// How many files the process may have open at once (the soft limit), and raising it to the
// most the system allows, as a program that opens many folders at once does at its start.
size_t descriptorLimit();
void raiseDescriptorLimit();
// Whether ec says that the process or the system has no descriptor left: a reason to wait
// for others to be closed, never a file's failure.
bool outOfDescriptors(const std::error_code& ec);

// The calling thread's last system error (errno, or GetLastError on Windows).
std::error_code lastError();

// The symbol of an error a script can test for ("ENOENT", on Windows "ERROR_SHARING_VIOLATION"
// too), or "" where none is known.
std::string errorName(const std::error_code& ec);
const char* errnoName(int value);       // a <cerrno> value's macro name, or nullptr
const char* systemErrorName(int value); // the system's own error codes: errno here, Win32 there

// Opens the regular file path for reading, with no side effect: what is not a regular file
// (a FIFO, a device) is refused with CopyError::NotRegular, by its type before it is opened where
// the system allows that, and after. Returns null and sets ec when it fails.
std::FILE* openRegularFileForReading(const fs::path& path, std::error_code& ec);

// Whether ec says that a path is longer than the system takes.
bool isNameTooLong(const std::error_code& ec);

long currentProcessId();
// Whether standard error is a terminal that takes the progress line's escape sequences (not a
// dumb one, nor a console before Windows 10), and how many columns it has (0: not known).
bool errorStreamIsTerminal();
size_t errorStreamColumns();
// The program's arguments after its name, each as the exact path the user gave.
std::vector<fs::path> commandLineArguments(int argc, char** argv);
// When the process pid started, in the system's own units (clock ticks after boot, or 100 ns
// units since 1601); 0 where the system does not tell.
std::uint64_t processStartTime(long pid);
// Whether the process pid is alive; given a start time other than 0, only if it started then, so
// that a process id the system has handed on to a newer process is not taken for its old owner.
bool processIsAlive(long pid, std::uint64_t start = 0);
// The processes that a process id and start time name: this machine, and on Linux its boot and
// process-id namespace. A writer of another (another computer on a share, another container)
// cannot be told alive or dead from here. Never 0.
std::uint64_t processSpace();

// Whether ec, met while replacing a file in a folder found writable, says that another program
// holds the file open.
bool meansInUse(const std::error_code& ec);

// The path that a line of a text file names: the bytes themselves where paths are bytes, else
// decoded from UTF-8 or from the system's narrow code page.
fs::path pathFromNarrow(const std::string& bytes, bool utf8);

// A path that names a folder relative to a drive's current folder ("R:", "R:photos" on Windows)
// made whole ("R:\work\photos"), as cmd.exe and dir read it; any other path as it is. Such a
// path means nothing once the process's drive folders differ, and the C runtime's stat() does not
// take a bare "R:".
fs::path withDriveFolder(const fs::path& path);

// Text of a path for messages: UTF-8 where the platform knows the encoding, the raw bytes on POSIX.
std::string displayText(const fs::path& path);

} // namespace tandrel::platform
