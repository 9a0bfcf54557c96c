// Paths past MAX_PATH on Windows: the Win32 side of the platform layer reaches them through the
// "\\?\" form, whatever the system's long-path setting is.

#include "join/platform/win32/Win32Path.h"
#include "join/platform/FolderHandle.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/Platform.h"
#include "tests/engine/JoinProgram.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

using namespace tandrel;
namespace fs = std::filesystem;
using tandrel::test::TempTree;

namespace {

// A folder path of about 400 characters below root, made level by level through the long form.
fs::path deepFolder(const fs::path& root) {
    fs::path folder = root;
    for (int level = 0; level < 4; ++level) {
        folder /= std::wstring(100, static_cast<wchar_t>(L'a' + level));
        EXPECT_TRUE(::CreateDirectoryW(platform::win32Path(folder).c_str(), nullptr) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    return folder;
}

void writeDeep(const fs::path& file, const std::string& content) {
    HANDLE h = ::CreateFileW(platform::win32Path(file).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(h);
}

} // namespace

TEST(Win32Path, OnlyLongPathsTakeTheLongFormCleanedUpFirst) {
    EXPECT_EQ(platform::win32Path(L"C:/Data/x"), L"C:/Data/x");
    EXPECT_EQ(platform::win32Path(L"relative\\name"), L"relative\\name");
    const std::wstring part(120, L'p');
    const std::wstring longPath = L"C:/" + part + L"/skipped/../" + part + L"/./" + part;
    EXPECT_EQ(platform::win32Path(longPath), L"\\\\?\\C:\\" + part + L"\\" + part + L"\\" + part);
    EXPECT_EQ(platform::win32Path(L"\\\\server\\share\\" + part + L"\\" + part + L"\\" + part),
              L"\\\\?\\UNC\\server\\share\\" + part + L"\\" + part + L"\\" + part);
    const std::wstring already = L"\\\\?\\C:\\" + part + L"\\" + part + L"\\" + part;
    EXPECT_EQ(platform::win32Path(already), already);
}

TEST(Win32Path, FoldersAndFilesPastTheLimitAreListedIdentifiedAndCopied) {
    TempTree t;
    const fs::path deep = deepFolder(t.root());
    ASSERT_GT(deep.native().size(), 400u);
    writeDeep(deep / L"data.txt", "deep content");
    ::CreateDirectoryW(platform::win32Path(deep / L"sub").c_str(), nullptr);

    std::vector<std::wstring> names;
    std::error_code ec;
    platform::listFolder(
        deep, [&](const platform::FolderEntry& e) { names.push_back(e.name.native()); }, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(names.size(), 2u);

    platform::FileId id;
    EXPECT_TRUE(platform::fileId(deep / L"data.txt", id, ec)) << ec.message();
    EXPECT_TRUE(platform::isWritable(deep / L"data.txt"));

    const platform::FolderHandle from = platform::FolderHandle::open(deep, ec);
    ASSERT_FALSE(ec) << ec.message();
    const platform::FolderHandle to = from.openChild(L"sub", platform::Follow::NoLinks, ec);
    ASSERT_FALSE(ec) << ec.message();
    platform::PendingCopy copy;
    copy.create(from, L"data.txt", to, L".tandrel-test.part", {}, ec);
    ASSERT_FALSE(ec) << ec.message();
    copy.publish(L"copy.txt", ec);
    ASSERT_FALSE(ec) << ec.message();
    platform::FileId copied;
    EXPECT_TRUE(platform::fileId(deep / L"sub" / L"copy.txt", copied, ec)) << ec.message();
    EXPECT_NE(copied, id);
}

// "R:" names the current folder of drive R, as cmd.exe and dir read it: the arguments take it
// whole, so that it is the same folder however the program's own current folders change.
TEST(Win32Path, ADriveLetterAloneNamesThatDrivesCurrentFolder) {
    TempTree t;
    const fs::path before = fs::current_path();
    const fs::path folder = t.folder("here");
    fs::current_path(folder);
    const std::wstring drive = folder.native().substr(0, 2); // "C:"
    const fs::path whole = platform::withDriveFolder(drive);
    const fs::path below = platform::withDriveFolder(drive + L"sub");
    t.file("src/S/a.txt", "a");
    // tandrel-join -d C: from that folder copies into it.
    const test::Result run =
        test::runJoin(t, {"-q", "-d", platform::displayText(drive), (t / "src/S").string()});
    fs::current_path(before);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "S" / "a.txt")) << run.err;
    EXPECT_TRUE(fs::equivalent(whole, folder)) << whole << " is not " << folder;
    EXPECT_EQ(below, whole / L"sub");
    EXPECT_EQ(platform::withDriveFolder(L"C:\\x"), fs::path(L"C:\\x"));
    EXPECT_EQ(platform::withDriveFolder(L"relative"), fs::path(L"relative"));
    std::error_code ec;
    EXPECT_TRUE(fs::is_directory(whole, ec)) << "the C runtime's stat() takes the whole path";

    // A drive that is not there is named as it was typed, not as the folder it would name.
    const DWORD drives = ::GetLogicalDrives();
    char letter = 'Y';
    while (letter > 'D' && (drives & (1u << (letter - 'A'))))
        --letter;
    for (const std::string& given : {std::string(1, letter) + ":", letter + std::string(":x")}) {
        const test::Result missing = test::runJoin(t, {"-d", given, (t / "src/S").string()});
        EXPECT_EQ(missing.status, 3);
        EXPECT_EQ(missing.err,
                  "tandrel-join: Destination folder does not exist: '" + given + "'\n");
    }
}
