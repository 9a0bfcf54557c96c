#pragma once
// Folder list files: plain text, one folder path per line. The window's rules: a line ends at CR
// or CR LF; a lone LF also ends an entry. Every line or piece is an entry, verbatim, empty ones
// included. With the UTF-8 byte-order mark the bytes are UTF-8 and the mark is dropped; with a
// UTF-16 mark, either byte order (Notepad's "Unicode", PowerShell 5's ">"), they are UTF-16, made
// UTF-8 before the lines are split, so that every rule and bound applies to the UTF-8 alike; half
// a UTF-16 unit at the end (an odd byte count) or a surrogate without its pair makes the file
// unreadable. Without a mark, a file that is valid UTF-8 throughout is read as UTF-8, any other
// in the system's narrow encoding. Standard C++ only: the window and tandrel-join share it;
// tandrel-join reads lists as the tools that write them do.

#include "join/command/FileChecks.h"
#include "join/command/MessageBoxes.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace tandrel {

namespace fs = std::filesystem;

enum class FolderListRules {
    Window,       // as above
    Lines,        // CR, LF and CR LF each end a line, a final one included; UTF-8 when it all is
    NulSeparated, // each entry ends at a NUL, the last one need not; UTF-8 when it all is
};

// Splits a stream of bytes into entries as it is fed; an entry is given out only once it is
// complete, so a stream cut short never yields a partial line.
class FolderListParser {
public:
    using Entry = std::function<void(const std::string& bytes, bool utf8)>;

    explicit FolderListParser(Entry entry, FolderListRules rules = FolderListRules::Window);
    void feed(const char* data, size_t size);
    void finish(); // the end of the file: the last line needs no line end
    // What makes the bytes unreadable in their encoding, and on which line ("line 2 holds ..."):
    // the first such fault, or empty.
    const std::string& fault() const { return fault_; }

private:
    enum class Encoding { Unmarked, Utf8, Utf16Le, Utf16Be };

    void releaseHead();
    void decode(unsigned char byte);
    void decodeUnit(char16_t unit);
    void takeCode(char32_t code);
    void faultAt(const char* what);
    void take(char c);
    void end(bool pendingAfter);

    Entry entry_;
    FolderListRules rules_;
    std::string line_;
    std::string head_; // the first bytes, until it is settled whether they are a mark
    bool headDone_ = false;
    Encoding encoding_ = Encoding::Unmarked;
    int oddByte_ = -1;  // a UTF-16 unit's first byte, until its second comes
    char16_t high_ = 0; // a high surrogate, until its low one comes
    size_t entries_ = 0;
    std::string fault_;
    bool afterCr_ = false; // an LF right after a CR belongs to that line end
    bool pending_ = false; // bytes have come since the last line end
};

// Appends every entry of the file, in order. A missing file shows "File not found"; a file that
// cannot be opened or read raises, after the entries read in full so far have been appended.
// What is not a regular file, a file over 64 MiB and a file with a line over 64 KiB are refused
// with a JoinError before anything is appended, and so is UTF-16 that is not whole.
void LoadFolderListFile(MessageBoxes& boxes, const fs::path& path,
                        const std::function<void(const fs::path&)>& append,
                        FolderListRules rules = FolderListRules::Window);

// Appends every entry of an open stream (standard input), named shown in messages, bounded as a
// file is; a read error raises after the entries read in full so far have been appended.
void ReadFolderList(std::FILE* stream, const fs::path& shown, FolderListRules rules,
                    const std::function<void(const fs::path&)>& append);

// Gives every line of a pattern file (--exclude-from; "-" is standard input) as UTF-8, once the
// whole file is read and bounded as a list file is: a regular file or a pipe of at most 64 MiB,
// lines (ended by CR, LF or CR LF) of at most 64 KiB and no NUL byte; anything else is refused
// with a JoinError that names the file and the reason.
void ReadPatternFile(const fs::path& path, const std::function<void(const std::string&)>& line);

} // namespace tandrel
