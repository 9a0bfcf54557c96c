// A new folder that a run onto a share fills under a hidden name: what a killed run left of one
// is removed whole and never through a link, a name taken meanwhile is kept, and a copy whose
// name is taken inside goes the usual way.

#include "join/copy/StagedFolder.h"
#include "join/command/NoteText.h"
#include "join/copy/FileCopier.h"
#include "join/copy/LeftoverSweep.h"
#include "join/platform/Platform.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tandrel;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::TempTree;

namespace {

// A name of the program's own of a dead writer: kind "folder", "stage" or "part".
std::string deadWriters(std::uint64_t space, int n, const std::string& kind = "folder") {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(space));
    return ".tandrel-999999999-77-" + std::to_string(n) + "~" + hex + "." + kind;
}

std::string folderStage(std::uint64_t space, int n) {
    return deadWriters(space, n);
}

std::shared_ptr<const platform::FolderHandle> openFolder(const fs::path& path) {
    std::error_code ec;
    auto folder =
        std::make_shared<const platform::FolderHandle>(platform::FolderHandle::open(path, ec));
    EXPECT_FALSE(ec) << path << ": " << ec.message();
    return folder;
}

// Holds the process to a few descriptors more than it has open (POSIX), as a desktop at its
// limit does, until it goes.
class FewDescriptors {
public:
    FewDescriptors() {
#ifndef _WIN32
        ::getrlimit(RLIMIT_NOFILE, &old_);
        size_t open = 0;
        for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd"))
            ++open;
        struct rlimit low = old_;
        low.rlim_cur = open + 6;
        ::setrlimit(RLIMIT_NOFILE, &low);
#endif
    }
    ~FewDescriptors() {
#ifndef _WIN32
        ::setrlimit(RLIMIT_NOFILE, &old_);
#endif
    }

private:
#ifndef _WIN32
    struct rlimit old_ {};
#endif
};

} // namespace

// A killed run's half-filled folder goes whole, however deep, with a few descriptors; a link in
// it goes as a link, and what it leads to stays; another machine's folder under way stays.
TEST(StagedFolder, AKilledRunsFolderIsSweptWholeNeverThroughALink) {
    TempTree t;
    const std::string dead = "d/" + folderStage(platform::processSpace(), 1);
    std::string deep = dead;
    for (int level = 0; level < 300; ++level)
        deep += "/a";
    t.file(deep + "/bottom", "b");
    t.file(dead + "/x/y/z.txt", "z");
    t.file(dead + "/top", "t");
    const fs::path precious = t.file("keep/precious", "p");
    const std::string theirs = "d/" + folderStage(platform::processSpace() ^ 0x5a5a, 2);
    t.file(theirs + "/f", "in flight there");
    std::error_code ec;
    fs::create_directory_symlink(t / "keep", t / dead / "x/out", ec);
    if (!ec)
        fs::create_symlink(precious, t / dead / "x/y/file-link", ec);
    const bool links = !ec; // Windows without the privilege makes none
    {
        FewDescriptors few;
        LeftoverSweep().sweep(*openFolder(t / "d"));
    }
    EXPECT_FALSE(fs::exists(t / dead));
    EXPECT_EQ(readFile(precious), "p");
    EXPECT_EQ(readFile(t / theirs / "f"), "in flight there");
    EXPECT_EQ(listing(t / "keep"), "precious") << (links ? "through a link" : "");
}

// Something that takes the folder's name while the copies fill it keeps it; the hidden folder
// and its copies go, and the run is told.
TEST(StagedFolder, ANameTakenWhileItFilledKeepsWhatTookIt) {
    TempTree t;
    const auto parent = openFolder(t.folder("d"));
    {
        StagedFolder staged(*parent, "N");
        ASSERT_TRUE(staged.made());
        const platform::FolderHandle folder = staged.take();
        std::error_code ec, modeEc;
        std::FILE* f = folder.openFile("copy", platform::FolderHandle::Open::NewToAppend, ec);
        ASSERT_NE(f, nullptr) << ec.message();
        std::fclose(f);
        t.file("d/N/mine", "a user's");
        staged.publish(0755, ec, modeEc);
        EXPECT_EQ(ec, std::errc::file_exists);
    }
    EXPECT_EQ(listing(t / "d"), "N/ N/mine");
    EXPECT_EQ(readFile(t / "d/N/mine"), "a user's");

    const platform::FileId kept = [&] {
        StagedFolder staged(*parent, "M");
        std::error_code ec, modeEc;
        staged.publish(0750, ec, modeEc);
        EXPECT_FALSE(ec) << ec.message();
        return staged.id();
    }();
    std::error_code ec;
    EXPECT_EQ(parent->openChild("M", platform::Follow::NoLinks, ec).id(), kept);
#ifndef _WIN32
    EXPECT_EQ(fs::status(t / "d/M").permissions(), fs::perms(0750));
#endif
}

// In a folder under way the copies are made under their own names; a name taken there already
// (two names the destination takes for one, or a link put in) sends the copy the usual way:
// what stands there is replaced whole, a link itself and never what it leads to.
TEST(StagedFolder, ACopyWhoseNameIsTakenInsideGoesTheUsualWay) {
    TempTree t;
    t.file("s/f", "new f");
    t.file("s/l", "new l");
    t.file("s/g", "new g");
    t.file("d/f", "old");
    const fs::path outside = t.file("outside", "not the run's");
    std::error_code linkEc;
    fs::create_symlink(outside, t / "d/l", linkEc);
    CopyJob job;
    job.from = openFolder(t / "s");
    job.to = openFolder(t / "d");
    job.naming = platform::Naming::Own;
    for (const char* name : {"f", "l", "g"}) {
        if (linkEc && std::string(name) == "l")
            continue; // Windows without the privilege makes no links
        job.sourceName = job.targetName = name;
        const CopyOutcome out = FileCopier().copy(job);
        EXPECT_FALSE(out.failed()) << name << ": " << out.reason;
        EXPECT_EQ(out.replaced, std::string(name) != "g") << name;
        EXPECT_EQ(readFile(t / "d" / name), std::string("new ") + name);
    }
    EXPECT_EQ(readFile(outside), "not the run's");
    EXPECT_FALSE(fs::is_symlink(t / "d/l"));
    EXPECT_EQ(listing(t / "d"), linkEc ? "f g" : "f g l") << "no temporary file is left";
}

// A hidden folder swapped for another while the copies fill it is never named, neither when the
// run publishes it nor when it ends: the destination gets no folder it did not make.
TEST(StagedFolder, OneSwappedForAnotherIsNeverNamed) {
    TempTree t;
    const auto parent = openFolder(t.folder("d"));
    {
        StagedFolder staged(*parent, "N");
        ASSERT_TRUE(staged.made());
        const fs::path hidden = (*fs::directory_iterator(t / "d")).path();
        fs::rename(hidden, t / "moved");
        t.file("d" / hidden.filename() / "planted", "another's");
        std::error_code ec, modeEc;
        staged.publish(0755, ec, modeEc);
        EXPECT_EQ(ec, platform::CopyError::FolderSwapped);
    }
    EXPECT_FALSE(fs::exists(t / "d/N"));
    EXPECT_EQ(listing(t / "moved"), "") << "the folder made stays where it was moved";

    { // a run cut short before it could publish
        StagedFolder staged(*parent, "M");
        ASSERT_TRUE(staged.made());
        fs::path hidden;
        for (const auto& entry : fs::directory_iterator(t / "d"))
            if (FileCopier::isFolderStageName(entry.path().filename().string()) &&
                !fs::exists(entry.path() / "planted"))
                hidden = entry.path();
        fs::rename(hidden, t / "moved-too");
        fs::create_directory(hidden);
    }
    EXPECT_FALSE(fs::exists(t / "d/M"));
}

#ifndef _WIN32
// What the sweep finds by its own names is removed only when it is the running user's own, all
// of it, in a folder nobody else may write in: anything else stays, and a note says so once.
TEST(StagedFolder, TheSweepTakesOnlyWhatIsTheRunningUsersOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const std::uint64_t space = platform::processSpace();
    const std::string folder = deadWriters(space, 1), stage = deadWriters(space, 2, "stage");
    const std::string part = deadWriters(space, 3, "part");
    struct Case {
        const char* what;
        std::string planted; // below d
        std::string foreign; // below d: given to another user, if anything is
        unsigned mode;       // d's
        bool stays;
        std::string said; // in the one note; nothing said when it goes
    };
    const Case cases[] = {
        {"the user's own", folder + "/a/b/f", "", 0755, false, ""},
        {"a foreign file deep inside", folder + "/a/b/f", folder + "/a/b/f", 0755, true,
         "d/" + folder + "/a/b/f belongs to user 1234"},
        {"a foreign folder deep inside", folder + "/a/b/f", folder + "/a/b", 0755, true,
         "d/" + folder + "/a/b belongs to user 1234"},
        {"a foreign folder", folder + "/a/f", folder, 0755, true, "it belongs to user 1234"},
        {"a foreign stage", stage + "/" + part, stage, 0755, true, "it belongs to user 1234"},
        {"a foreign temporary file", part, part, 0755, true, "it belongs to user 1234"},
        {"in a folder all may write", folder + "/a/f", "", 0777, true, "other users may write"},
        {"in a folder all may write, but sticky", folder + "/a/f", "", 01777, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.file("d/" + c.planted, "x");
        t.file("d/" + folder + "/own", "the run's");
        if (!c.foreign.empty()) {
            ASSERT_EQ(::lchown((t / "d" / c.foreign).c_str(), 1234, 1234), 0);
        }
        fs::permissions(t / "d", fs::perms(c.mode));
        LeftoverSweep sweep;
        sweep.sweep(*openFolder(t / "d"), [&] { return t / "d"; });
        std::vector<std::string> notes;
        for (const LeftoverNote& note : sweep.takeNotes())
            notes.push_back(leftoverText(note));
        EXPECT_EQ(fs::exists(t / "d" / c.planted), c.stays);
        if (c.said.empty()) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            continue;
        }
        EXPECT_EQ(notes.size(), 1u);
        if (notes.size() != 1)
            continue;
        EXPECT_NE(notes[0].find((t / "d").string()), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.said), std::string::npos) << notes[0];
    }
}
#endif
