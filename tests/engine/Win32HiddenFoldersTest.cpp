// The folders the program makes for itself under its own names beginning with "." are out of
// Explorer's sight on Windows, as they are out of ls's elsewhere: the undo folder, the stages of
// a run onto a share, and a new folder filled under a hidden name, shown once it is named.

#include "join/copy/StagedFolder.h"
#include "join/copy/StagingFolders.h"
#include "join/copy/UndoJournal.h"
#include "join/platform/win32/Win32Path.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

using namespace tandrel;
using tandrel::test::TempTree;

namespace {

bool hidden(const fs::path& path) {
    const DWORD a = ::GetFileAttributesW(platform::win32Path(path).c_str());
    EXPECT_NE(a, INVALID_FILE_ATTRIBUTES) << path;
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

} // namespace

TEST(Win32HiddenFolders, TheProgramsOwnAreHiddenAndANamedOneIsShown) {
    TempTree t;
    t.folder("dest/.user");
    ASSERT_FALSE(hidden(t / "dest/.user"))
        << "this Wine hides every name beginning with \".\", as Windows does not: run the "
           "suite through tests/run-windows, whose prefix shows them";
    std::error_code ec;
    const auto dest = std::make_shared<const platform::FolderHandle>(
        platform::FolderHandle::open(t / "dest", ec));
    ASSERT_FALSE(ec) << ec.message();
    const auto journal = UndoJournal::start(*dest, ec);
    ASSERT_TRUE(journal) << ec.message();
    {
        StagingFolders stages(dest, 2);
        StagedFolder named(*dest, "named");
        StagedFolder cutShort(*dest, "cut short");
        ASSERT_TRUE(named.made() && cutShort.made());
        size_t own = 0;
        for (const auto& entry : fs::directory_iterator(t / "dest")) {
            if (entry.path().filename() == ".user")
                continue;
            ++own;
            EXPECT_TRUE(hidden(entry.path())) << entry.path();
        }
        EXPECT_EQ(own, 5u) << "the undo folder, two stages and two staged folders";
        std::error_code modeEc;
        named.publish(0755, ec, modeEc);
        ASSERT_FALSE(ec) << ec.message();
    }
    EXPECT_FALSE(hidden(t / "dest/named"));
    EXPECT_FALSE(hidden(t / "dest/cut short")) << "named as it stands when the run is cut short";
    EXPECT_TRUE(hidden(t / "dest" / UndoJournal::kFolder));
}
