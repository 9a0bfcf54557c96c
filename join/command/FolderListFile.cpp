#include "join/command/FolderListFile.h"

#include "join/command/About.h"
#include "join/platform/Platform.h"

#include "join/copy/JoinError.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tandrel {

namespace {

// The byte-order marks: UTF-8's, then UTF-16's little-endian and big-endian ones.
const std::string kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

// A list file is read whole before any of it is taken; these bound what that may cost.
constexpr std::uintmax_t kLargestFile = 64u << 20;
constexpr size_t kLongestLine = 64u << 10;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void refuse(const std::string& why, const fs::path& path,
                         const char* noun = "folder list file") {
    throw JoinError(std::string("cannot read ") + noun + ": " + platform::displayText(path) + ": " +
                    why);
}

} // namespace

FolderListParser::FolderListParser(Entry entry, FolderListRules rules)
    : entry_(std::move(entry)), rules_(rules) {}

void FolderListParser::feed(const char* data, size_t size) {
    size_t i = 0;
    if (!headDone_) {
        // Hold the first bytes back until it is clear whether they are a mark.
        const auto couldGrowIntoAMark = [this](const std::string& mark) {
            return mark.size() > head_.size() && mark.compare(0, head_.size(), head_) == 0;
        };
        while (i < size && !headDone_) {
            head_ += data[i++];
            headDone_ = std::none_of(std::begin(kMarks), std::end(kMarks), couldGrowIntoAMark);
        }
        if (headDone_)
            releaseHead();
    }
    const bool utf16 = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
    for (; i < size; ++i)
        utf16 ? decode(static_cast<unsigned char>(data[i])) : take(data[i]);
}

void FolderListParser::releaseHead() {
    headDone_ = true;
    constexpr Encoding kMarked[] = {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be};
    for (size_t k = 0; k < std::size(kMarks); ++k)
        if (head_ == kMarks[k])
            encoding_ = kMarked[k];
    if (encoding_ == Encoding::Unmarked)
        for (char c : head_)
            take(c);
    head_.clear();
}

void FolderListParser::decode(unsigned char byte) {
    if (oddByte_ < 0) {
        oddByte_ = byte;
        return;
    }
    const unsigned first = static_cast<unsigned>(oddByte_);
    oddByte_ = -1;
    decodeUnit(static_cast<char16_t>(encoding_ == Encoding::Utf16Le ? byte << 8 | first
                                                                    : first << 8 | byte));
}

void FolderListParser::decodeUnit(char16_t unit) {
    const bool high = unit >= 0xd800 && unit <= 0xdbff;
    const bool low = unit >= 0xdc00 && unit <= 0xdfff;
    if (high_ != 0) {
        const char16_t first = high_;
        high_ = 0;
        if (low) {
            takeCode(0x10000 + ((char32_t{first} - 0xd800) << 10) + (unit - 0xdc00));
            return;
        }
        faultAt("holds a UTF-16 surrogate without its pair");
    }
    if (high)
        high_ = unit;
    else if (low)
        faultAt("holds a UTF-16 surrogate without its pair");
    else
        takeCode(unit);
}

void FolderListParser::takeCode(char32_t code) {
    std::string bytes;
    appendUtf8(bytes, code);
    for (char c : bytes)
        take(c);
}

void FolderListParser::faultAt(const char* what) {
    if (fault_.empty())
        fault_ = "line " + std::to_string(entries_ + 1) + " " + what;
}

void FolderListParser::end(bool pendingAfter) {
    entry_(line_, encoding_ != Encoding::Unmarked);
    ++entries_;
    line_.clear();
    pending_ = pendingAfter;
}

void FolderListParser::take(char c) {
    if (afterCr_) {
        afterCr_ = false;
        if (c == '\n')
            return; // CR LF is one line end
    }
    const bool lines = rules_ != FolderListRules::NulSeparated;
    if (!lines && c == '\0') {
        end(false);
    } else if (lines && c == '\r') {
        end(false);
        afterCr_ = true;
    } else if (lines && c == '\n') {
        // The window's rules: a lone LF splits the line into entries.
        end(rules_ == FolderListRules::Window);
    } else {
        line_ += c;
        pending_ = true;
    }
}

void FolderListParser::finish() {
    if (!headDone_)
        releaseHead(); // a file shorter than the mark
    if (oddByte_ >= 0)
        faultAt("ends in half a UTF-16 character: the file has an odd number of bytes");
    else if (high_ != 0)
        faultAt("holds a UTF-16 surrogate without its pair");
    oddByte_ = -1;
    high_ = 0;
    // The last line needs no line end; a file that ends with one has no line after it.
    if (pending_)
        entry_(line_, encoding_ != Encoding::Unmarked);
    line_.clear();
    pending_ = false;
}

namespace {

// Reads the whole stream, bounded, and gives out its lines, and whether they are UTF-8, once all
// of it is read; a read error raises after them. noun names the file in what is refused.
void readBounded(std::FILE* stream, const fs::path& shown, FolderListRules rules, const char* noun,
                 const std::function<void(const std::vector<std::string>&, bool)>& give) {
    std::vector<std::string> lines;
    bool marked = false;
    bool lineTooLong = false;
    size_t lineWithNul = 0; // a path ends at a NUL: such a line would name another folder
    FolderListParser parser(
        [&](const std::string& bytes, bool utf8) {
            marked = utf8;
            lineTooLong = lineTooLong || bytes.size() > kLongestLine;
            if (lineWithNul == 0 && bytes.find('\0') != std::string::npos)
                lineWithNul = lines.size() + 1;
            if (!lineTooLong)
                lines.push_back(bytes);
        },
        rules);
    std::vector<char> buffer(64 * 1024);
    std::uintmax_t total = 0;
    errno = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
        total += got;
        if (total > kLargestFile)
            refuse("the file is larger than 64 MiB", shown, noun);
        parser.feed(buffer.data(), got);
        if (got < buffer.size())
            break;
    }
    const bool readError = std::ferror(stream) != 0;
    const std::error_code readEc(errno ? errno : EIO, std::generic_category()); // the C library's
    if (!readError)
        parser.finish();
    if (lineTooLong)
        refuse("a line is longer than 64 KiB", shown, noun);
    if (!parser.fault().empty())
        refuse(parser.fault(), shown, noun);
    if (lineWithNul != 0)
        refuse("line " + std::to_string(lineWithNul) + " holds a NUL byte", shown, noun);
    // Without a mark, a list that is UTF-8 throughout is read as UTF-8 (Notepad saves so);
    // another is in the system's narrow encoding. Names of ASCII alone read alike either way.
    give(lines, marked || std::all_of(lines.begin(), lines.end(), isValidUtf8));
    if (readError)
        throw fs::filesystem_error(std::string("cannot read ") + noun, shown, readEc);
}

void readEntries(std::FILE* stream, const fs::path& shown, FolderListRules rules,
                 const std::function<void(const fs::path&)>& append) {
    readBounded(stream, shown, rules, "folder list file",
                [&](const std::vector<std::string>& lines, bool utf8) {
                    for (const std::string& line : lines)
                        append(platform::pathFromNarrow(line, utf8));
                });
}

} // namespace

void LoadFolderListFile(MessageBoxes& boxes, const fs::path& path,
                        const std::function<void(const fs::path&)>& append, FolderListRules rules) {
    if (!FileExists(path)) {
        boxes.showMessage({"File not found", about::kProgramTitle, BoxStyle::Plain, {}});
        return;
    }
    std::error_code ec;
    const std::unique_ptr<std::FILE, FileCloser> file(
        platform::openRegularFileForReading(path, ec));
    if (ec == platform::CopyError::NotRegular)
        refuse("not a regular file", path);
    if (!file)
        throw fs::filesystem_error("cannot open folder list file", path, ec);
    readEntries(file.get(), path, rules, append);
}

void ReadFolderList(std::FILE* stream, const fs::path& shown, FolderListRules rules,
                    const std::function<void(const fs::path&)>& append) {
    readEntries(stream, shown, rules, append);
}

void ReadPatternFile(const fs::path& path, const std::function<void(const std::string&)>& line) {
    const char noun[] = "pattern file";
    const auto give = [&](const std::vector<std::string>& lines, bool utf8) {
        for (const std::string& bytes : lines)
            line(platform::displayText(platform::pathFromNarrow(bytes, utf8)));
    };
    if (path == "-")
        return readBounded(stdin, "standard input", FolderListRules::Lines, noun, give);
    std::error_code ec;
    std::unique_ptr<std::FILE, FileCloser> file;
    if (fs::is_fifo(path, ec)) // a pipe (<(...)) is read as standard input is, bounded alike
        file.reset(std::fopen(path.string().c_str(), "rb"));
    else
        file.reset(platform::openRegularFileForReading(path, ec));
    if (ec == platform::CopyError::NotRegular)
        refuse("not a regular file", path, noun);
    if (!file)
        throw fs::filesystem_error("cannot open pattern file", path,
                                   ec ? ec : platform::lastError());
    readBounded(file.get(), path, FolderListRules::Lines, noun, give);
}

} // namespace tandrel
