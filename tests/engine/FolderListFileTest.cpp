#include "join/FolderListFile.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

using namespace tandrel;
using tandrel::test::TempTree;

namespace {

std::vector<std::string> parse(const std::string& bytes, size_t chunk = 0) {
    std::vector<std::string> entries;
    FolderListParser parser(
        [&](const std::string& e, bool utf8) { entries.push_back(utf8 ? "u:" + e : e); });
    if (chunk == 0)
        chunk = bytes.size() + 1;
    for (size_t i = 0; i < bytes.size(); i += chunk)
        parser.feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
    parser.finish();
    return entries;
}

using Entries = std::vector<std::string>;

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
    EXPECT_THROW(LoadFolderListFile(boxes, t.folder("a-folder"), append), fs::filesystem_error);
    EXPECT_TRUE(got.empty());

    EXPECT_FALSE(IsBadFileName(list));
    EXPECT_TRUE(IsBadFileName(t / "missing.txt"));
    EXPECT_TRUE(IsBadFileName(""));
    EXPECT_TRUE(FileExists(list));
    EXPECT_FALSE(FileExists(t / "missing.txt"));
    EXPECT_FALSE(FileExists(""));
}
