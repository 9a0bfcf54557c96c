/*
 * Reads a folder list file in 64 KiB blocks and splits it into entries, each turned into a path
 * and handed to append. The parser keeps its state across feed calls, so a line, a CR LF pair or
 * the byte order mark may span two blocks, and finish must be called once after the last feed. A
 * leading UTF-8 mark is dropped and marks every entry as UTF-8; otherwise the held-back bytes are
 * passed on as ordinary text.
 */
#include "join/FolderListFile.h"

#include "join/Maker.h"
#include "join/Platform.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace tandrel {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, FileCloser> openForReading(const fs::path& path) {
#ifdef _WIN32
    return std::unique_ptr<std::FILE, FileCloser>(_wfopen(path.c_str(), L"rb"));
#else
    return std::unique_ptr<std::FILE, FileCloser>(std::fopen(path.c_str(), "rb"));
#endif
}

std::error_code lastError() {
    // EIO is reported when errno was left at 0.
    return {errno ? errno : EIO, std::generic_category()};
}

} // namespace

FolderListParser::FolderListParser(Entry entry) : entry_(std::move(entry)) {}

void FolderListParser::feed(const char* data, size_t size) {
    size_t i = 0;
    if (!headDone_) {
        // Hold the first bytes back until it is clear whether they are the UTF-8 mark.
        while (i < size && !headDone_) {
            head_ += data[i++];
            // Bytes are held back until three are held or one differs from the mark. For example,
            // "AB" stops after "A", which then goes to take like any text.
            headDone_ = head_.size() == 3 || head_.back() != kByteOrderMark[head_.size() - 1];
        }
        if (headDone_)
            releaseHead();
    }
    for (; i < size; ++i)
        take(data[i]);
}

void FolderListParser::releaseHead() {
    headDone_ = true;
    utf8_ = head_ == kByteOrderMark;
    if (!utf8_)
        for (char c : head_)
            take(c);
    head_.clear();
}

void FolderListParser::take(char c) {
    if (afterCr_) {
        afterCr_ = false;
        if (c == '\n')
            return; // CR LF is one line end
    }
    if (c == '\r') {
        // A CR ends an entry even when the entry is empty, so a blank line yields an empty entry.
        // Clearing pending_ means a file that ends here adds no further entry.
        entry_(line_, utf8_);
        line_.clear();
        pending_ = false;
        afterCr_ = true;
    } else if (c == '\n') {
        entry_(line_, utf8_); // a lone LF splits the line into entries
        line_.clear();
        pending_ = true;
    } else {
        line_ += c;
        pending_ = true;
    }
}

void FolderListParser::finish() {
    if (!headDone_)
        releaseHead(); // a file shorter than the mark
    // The last line needs no line end; a file that ends with one has no line after it.
    if (pending_)
        entry_(line_, utf8_);
    line_.clear();
    pending_ = false;
}

void LoadFolderListFile(MessageBoxes& boxes, const fs::path& path,
                        const std::function<void(const fs::path&)>& append) {
    if (!FileExists(path)) {
        boxes.showMessage({"File not found", maker::kProgramTitle, BoxStyle::Plain, {}});
        return;
    }
    errno = 0;
    auto file = openForReading(path);
    if (!file)
        throw fs::filesystem_error("cannot open folder list file", path, lastError());
    FolderListParser parser([&](const std::string& bytes, bool utf8) {
        append(platform::pathFromNarrow(bytes, utf8));
    });
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        parser.feed(buffer.data(), got);
        // A short read means end of file or an error; the ferror check below tells which.
        if (got < buffer.size())
            break;
    }
    if (std::ferror(file.get()))
        throw fs::filesystem_error("cannot read folder list file", path, lastError());
    parser.finish();
}

} // namespace tandrel
