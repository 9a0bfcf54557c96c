#include "join/command/FolderListFile.h"
#include "join/copy/JoinError.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tandrel;
using tandrel::test::TempTree;

namespace {

std::vector<std::string> parse(const std::string& bytes, size_t chunk = 0,
                               FolderListRules rules = FolderListRules::Window) {
    std::vector<std::string> entries;
    FolderListParser parser(
        [&](const std::string& e, bool utf8) { entries.push_back(utf8 ? "u:" + e : e); }, rules);
    if (chunk == 0)
        chunk = bytes.size() + 1;
    for (size_t i = 0; i < bytes.size(); i += chunk)
        parser.feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
    parser.finish();
    return entries;
}

using Entries = std::vector<std::string>;

enum class ByteOrder { Little, Big };

std::string utf16(const std::u16string& text, ByteOrder order) {
    std::string bytes;
    for (char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xff), high = static_cast<char>(unit >> 8);
        bytes += order == ByteOrder::Little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

} // namespace

TEST(FolderListFile, LineEndsSplitEntriesAsTheFormatSays) {
    const std::pair<std::string, Entries> cases[] = {
        {"C:\\A\r\nC:\\B\r\n", {"C:\\A", "C:\\B"}},
        {"C:\\A\nC:\\B\n", {"C:\\A", "C:\\B", ""}},
        {"C:\\A\rC:\\B\r", {"C:\\A", "C:\\B"}},
        {"/a\r\n\r\n/b", {"/a", "", "/b"}},
        {"  /spaced \t\r\n", {"  /spaced \t"}},
        {"", {}},
        {"\r\n", {""}},
        {"x\n\ny\r\nz", {"x", "", "y", "z"}},
        {"\xEF\xBB\xBF/first\r\n/second", {"u:/first", "u:/second"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBBx", {"\xEF\xBBx"}},
        {"\xEF", {"\xEF"}},
        {"/with?and\xE9\r\n", {"/with?and\xE9"}},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(parse(bytes), expected) << bytes;
        for (size_t chunk : {1, 2, 3}) // a line end split across reads is still one line end
            EXPECT_EQ(parse(bytes, chunk), expected) << bytes << " in chunks of " << chunk;
    }
}

// tandrel-join reads a list as find and every editor write it: a final line end ends the last
// line, and find -print0 ends each name in NUL, whatever bytes the name holds.
TEST(FolderListFile, ListsForTheCommandLineEndAsToolsWriteThem) {
    using Cases = std::vector<std::pair<std::string, Entries>>;
    const Cases lines = {
        {"/a\n/b\n", {"/a", "/b"}},
        {"/a\r\n/b\r\n", {"/a", "/b"}},
        {"/a\r/b", {"/a", "/b"}},
        {"/a\n\n/b\n", {"/a", "", "/b"}},
        {"\n", {""}},
        {"\xEF\xBB\xBF/a\n", {"u:/a"}},
    };
    const Cases nulEnded = {
        {std::string("/a\0/b\0", 6), {"/a", "/b"}},
        {std::string("/a\0/b", 5), {"/a", "/b"}},
        {std::string("/line\nend\r\0", 11), {"/line\nend\r"}},
        {std::string("\0", 1), {""}},
    };
    for (const auto& [cases, rules] :
         {std::pair{&lines, FolderListRules::Lines}, {&nulEnded, FolderListRules::NulSeparated}})
        for (const auto& [bytes, expected] : *cases)
            for (size_t chunk : {0, 1, 2})
                EXPECT_EQ(parse(bytes, chunk, rules), expected) << bytes << " chunk " << chunk;
}

TEST(FolderListFile, ACommandLineListIsUtf8WhenAllOfItIs) {
    TempTree t;
    test::FakeWindow boxes;
    const std::string utf8 = "/caf\xC3\xA9\n/\xE6\x97\xA5\n";
    std::vector<fs::path> got;
    auto append = [&](const fs::path& p) { got.push_back(p); };
    LoadFolderListFile(boxes, t.file("utf8.txt", utf8), append, FolderListRules::Lines);
    EXPECT_EQ(got,
              (std::vector<fs::path>{fs::u8path("/caf\xC3\xA9"), fs::u8path("/\xE6\x97\xA5")}));
#ifndef _WIN32 // names are bytes: a list that is not UTF-8 gives them unchanged
    got.clear();
    LoadFolderListFile(boxes, t.file("latin1.txt", "/caf\xE9\n"), append, FolderListRules::Lines);
    EXPECT_EQ(got, (std::vector<fs::path>{"/caf\xE9"}));
#endif
    // The window keeps its rules: a final LF still splits off an empty entry.
    got.clear();
    LoadFolderListFile(boxes, t.file("window.txt", "/a\n"), append);
    EXPECT_EQ(got, (std::vector<fs::path>{"/a", ""}));
    // A list Notepad saved (UTF-8, no mark) gives the window its names: Café, never CafÃ©.
    got.clear();
    LoadFolderListFile(boxes, t.file("notepad.txt", "C:\\t\\src\\Caf\xC3\xA9"), append);
    EXPECT_EQ(got, (std::vector<fs::path>{fs::u8path("C:\\t\\src\\Caf\xC3\xA9")}));
}

// Notepad's "Unicode" and PowerShell 5's ">" write UTF-16 behind a mark: it is read as the
// same names in UTF-8 would be, and what is not whole UTF-16 is refused with its line.
TEST(FolderListFile, EveryMarkedEncodingGivesTheSameNames) {
    TempTree t;
    test::FakeWindow boxes;
    const std::u16string notepad = u"\uFEFF/caf\u00E9\r\n/\u65E5\r\n/\U0001F4C1";
    const Entries names = {"/caf\xC3\xA9", "/\xE6\x97\xA5", "/\xF0\x9F\x93\x81"};
    const std::u16string lone = std::u16string(u"\uFEFF/a\r\n/b") + char16_t(0xD800) + u"c";
    const std::pair<std::string, Entries> cases[] = {
        {"/caf\xC3\xA9\r\n/\xE6\x97\xA5\r\n/\xF0\x9F\x93\x81", names},
        {"\xEF\xBB\xBF/caf\xC3\xA9\r\n/\xE6\x97\xA5\r\n/\xF0\x9F\x93\x81", names},
        {utf16(notepad, ByteOrder::Little), names},
        {utf16(notepad, ByteOrder::Big), names},
        {utf16(u"\uFEFF/a\r\n/b", ByteOrder::Little) + "x",
         {"line 2 ends in half a UTF-16 character: the file has an odd number of bytes"}},
        {utf16(lone, ByteOrder::Little), {"line 2 holds a UTF-16 surrogate without its pair"}},
        {utf16(std::u16string(u"\uFEFF/a") + char16_t(0xDC00), ByteOrder::Big),
         {"line 1 holds a UTF-16 surrogate without its pair"}},
    };
    int n = 0;
    for (const auto& [bytes, expected] : cases) {
        const fs::path file = t.file("list" + std::to_string(++n) + ".txt", bytes);
        for (FolderListRules rules : {FolderListRules::Window, FolderListRules::Lines}) {
            Entries got;
            try {
                LoadFolderListFile(
                    boxes, file, [&](const fs::path& p) { got.push_back(p.u8string()); }, rules);
            } catch (const JoinError& e) {
                got.push_back(e.what());
                const std::string named = file.string() + ": " + expected.front();
                EXPECT_NE(got.back().find(named), std::string::npos) << got.back();
                continue;
            }
            Entries want;
            for (const std::string& name : expected)
                want.push_back(fs::u8path(name).u8string());
            EXPECT_EQ(got, want) << "list " << n;
        }
        for (size_t chunk : {1, 3}) // a unit or a pair split across reads is still whole
            EXPECT_EQ(parse(bytes, chunk), parse(bytes)) << "list " << n;
    }
}

TEST(FolderListFile, AStreamCutShortNeverYieldsAPartialLine) {
    Entries entries;
    FolderListParser parser([&](const std::string& e, bool) { entries.push_back(e); });
    const std::string bytes = "/one\r\n/two\n/thr";
    parser.feed(bytes.data(), bytes.size()); // the read fails here: no finish()
    EXPECT_EQ(entries, (Entries{"/one", "/two"}));
}

TEST(FolderListFile, LoadsAFileAndRefusesWhatIsNotOne) {
    TempTree t;
    const fs::path list = t.file("list.txt", "/a\r\n\r\n/b");
    test::FakeWindow boxes;
    std::vector<fs::path> got;
    auto append = [&](const fs::path& p) { got.push_back(p); };
    LoadFolderListFile(boxes, list, append);
    EXPECT_EQ(got, (std::vector<fs::path>{"/a", "", "/b"}));
    EXPECT_TRUE(boxes.boxes.empty());

    LoadFolderListFile(boxes, t / "missing.txt", append);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "File not found");
    EXPECT_EQ(boxes.boxes[0].style, BoxStyle::Plain);
    EXPECT_EQ(boxes.boxes[0].title, "Tandrel");

    got.clear();
    EXPECT_THROW(LoadFolderListFile(boxes, t.folder("a-folder"), append), JoinError);
    EXPECT_TRUE(got.empty());

    EXPECT_FALSE(IsBadFileName(list));
    EXPECT_TRUE(IsBadFileName(t / "missing.txt"));
    EXPECT_TRUE(IsBadFileName(""));
    EXPECT_TRUE(FileExists(list));
    EXPECT_FALSE(FileExists(t / "missing.txt"));
    EXPECT_FALSE(FileExists(""));
}

// A device, a FIFO, a huge file or a huge line would take the reader's memory or hang it.
TEST(FolderListFile, RefusesWhatWouldNeverEndOrNeverFit) {
    TempTree t;
    test::FakeWindow boxes;
    std::vector<fs::path> got;
    auto append = [&](const fs::path& p) { got.push_back(p); };
    auto refusal = [&](const fs::path& file) -> std::string {
        try {
            LoadFolderListFile(boxes, file, append);
        } catch (const JoinError& e) {
            return e.what();
        }
        return "<read>";
    };
#ifndef _WIN32
    EXPECT_NE(refusal("/dev/zero").find("/dev/zero: not a regular file"), std::string::npos);
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    EXPECT_NE(refusal(t / "fifo").find("not a regular file"), std::string::npos);
#endif
    std::string line(64 * 1024 + 1, 'x');
    t.file("long-line.txt", "/first\n" + line + "\n/last");
    EXPECT_NE(refusal(t / "long-line.txt").find("a line is longer than 64 KiB"), std::string::npos);
    const fs::path big = t.file("big.txt");
    fs::resize_file(big, (64u << 20) + 1); // a sparse file: no real disk space
    EXPECT_NE(refusal(big).find("larger than 64 MiB"), std::string::npos);
    // A NUL would end the path early and name another folder: the file is refused, not cut.
    // (Not "nul.txt": Windows takes that name for its null device.)
    t.file("line-with-nul.txt", std::string("/src/B\n/src/A\0xyz\n/src/C", 24));
    EXPECT_NE(refusal(t / "line-with-nul.txt").find("line-with-nul.txt: line 2 holds a NUL byte"),
              std::string::npos)
        << refusal(t / "line-with-nul.txt");
    EXPECT_TRUE(got.empty()) << "a refused file gives no entry at all";

    line.pop_back();
    t.file("longest.txt", line + "\r\n/b");
    EXPECT_EQ(refusal(t / "longest.txt"), "<read>");
    EXPECT_EQ(got.size(), 2u);
}
