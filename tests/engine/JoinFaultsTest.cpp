// The run's guards against losing or harming files, and against silent gaps.

#include "join/command/FailureSummary.h"
#include "join/command/JoinRun.h"
#include "join/copy/FileCopier.h"
#include "tests/engine/OtherProcess.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/JoinFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

using namespace tandrel;
using tandrel::test::FakeWindow;
using tandrel::test::listing;
using tandrel::test::readFile;
using tandrel::test::slash;
using tandrel::test::TempTree;

namespace {

using JoinFaults = tandrel::test::JoinFixture;

using tandrel::test::contains;

// The numbers in a summary's headline (its first line), added up: each counts lines listed.
size_t countsIn(const std::string& text) {
    // The headline is the text up to the first CR LF, or the whole text when there is none. For "1
    // file could not be copied, 1 destination folder could not be written:" the sum is 1 + 1 = 2.
    const std::string headline = text.substr(0, text.find("\r\n"));
    size_t sum = 0;
    // Each pass finds the next digit, lets stoul read the whole run of digits and report its
    // length, then jumps past it. This way "12" adds 12, not 1 and 2.
    for (size_t at = headline.find_first_of("0123456789"); at != std::string::npos;
         at = headline.find_first_of("0123456789", at)) {
        size_t digits = 0;
        sum += std::stoul(headline.substr(at), &digits);
        at += digits;
    }
    return sum;
}

// Counts the CR LF separators plus one, and gives zero for empty text. For example, "a\r\nb" gives
// 2, and a trailing CR LF would add an empty line.
size_t linesIn(const std::string& details) {
    size_t lines = details.empty() ? 0 : 1;
    for (size_t at = 0; (at = details.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    return lines;
}

// A file name written as UTF-8 text; on POSIX the bytes themselves, valid UTF-8 or not.
fs::path named(const std::string& text) {
#ifdef _WIN32
    // u8path reads the UTF-8 bytes as UTF-8 and converts them to Windows' native wide encoding.
    return fs::u8path(text);
#else
    return fs::path(text);
#endif
}

} // namespace

// Failures in files-only mode do not stop the run or raise a report. They are gathered into one
// exclamation box, shown just before "Done." Here there is one good entry, one blank entry and one
// missing folder; on POSIX, a dangling link adds a file failure.
TEST_F(JoinFaults, FilesOnlyFailuresAreSummedUpBeforeDone) {
    t.file("ok/good.txt");
    // A default-constructed path stands for an empty line in the entry list.
    window.entries = {t / "ok", fs::path(), t / "gone"};
    window.foldersMode = false;
#ifndef _WIN32
    // The link's target is never made, so copying the link fails while good.txt beside it is still
    // copied.
    fs::create_symlink(t / "nowhere", t / "ok/dangling.txt");
#endif
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    // Each kind counted and worded on its own.
    const Message* summary = box(
#ifndef _WIN32
        "1 file could not be copied, 1 source folder was not found, 1 source folder entry was "
        "empty:"
#else
        "1 source folder was not found, 1 source folder entry was empty:"
#endif
    );
    // If the box is absent, the first shown box's text is printed to show what came instead.
    ASSERT_NE(summary, nullptr) << window.texts()[0];
    EXPECT_EQ(summary->style, BoxStyle::Exclamation);
    EXPECT_EQ(summary->title, "Tandrel");
    EXPECT_TRUE(contains(summary->text, "the source folder entry is empty"));
    EXPECT_TRUE(contains(summary->text, (t / "gone").string() + ": source folder not found"));
    EXPECT_EQ(window.texts().back(), "Done.");
    EXPECT_EQ(readFile(t / "dest/good.txt"), "x");
    // reports() holds the error-report boxes; files-only failures must appear only in the summary.
    EXPECT_TRUE(window.reports().empty());
}

// CopyFailures is filled directly with 12 distinct paths plus a second failure for f0. The
// headline counts 12 because the repeat is dropped. The text lists f0 to f9 and then "... and 2
// more", and the details carry all 12.
TEST_F(JoinFaults, SummaryListsTheFirstTenAndCarriesAllAsDetails) {
    CopyFailures failures;
    for (int i = 0; i < 12; ++i)
        failures.add(CopyFailures::Kind::File, "f" + std::to_string(i), "why");
    failures.add(CopyFailures::Kind::File, "f0", "twice"); // one path is listed once
    const Message m = FailureSummary(failures);
    // 29 is the length of "12 files could not be copied:".
    EXPECT_EQ(m.text.substr(0, 29), "12 files could not be copied:");
    EXPECT_TRUE(contains(m.text, "f9: why"));
    EXPECT_FALSE(contains(m.text, "f10: why"));
    EXPECT_TRUE(contains(m.text, "... and 2 more"));
    EXPECT_TRUE(contains(m.details, "f11: why"));
    // Only the first reason given for a path is kept, so "twice" never shows.
    EXPECT_FALSE(contains(m.details, "twice"));
}

TEST_F(JoinFaults, CleanRunShowsNoSummary) {
    t.file("a/b.txt");
    window.entries = {t / "a"};
    window.foldersMode = false;
    run();
    EXPECT_EQ(window.texts(), (std::vector<std::string>{"Done."}));
}

// An empty entry in folders mode goes through the report box once, and no box names the entry.
TEST_F(JoinFaults, EmptyEntryInFoldersModeGivesOneReport) {
    window.entries = {fs::path()};
    run();
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_TRUE(contains(window.reports()[0].text, "at line 130"));
    EXPECT_EQ(window.boxes.size(), 2u) << "no box for an empty path, then Done.";
}

// Dangling links at two depths inside one entry give a single report for that entry. The report
// counts both failures and names the first, and the rest of the tree is still copied.
TEST_F(JoinFaults, FailingFilesInsideAFolderCopyGiveOneReportForTheEntry) {
#ifdef _WIN32
    GTEST_SKIP()
        << "needs a dangling symbolic link, which std::filesystem of mingw-w64 cannot make";
#else
    t.file("src/a.txt");
    t.file("src/sub/b.txt");
    fs::create_symlink(t / "nowhere", t / "src/sub/broken");
    fs::create_symlink(t / "nowhere", t / "src/broken2");
    window.entries = {t / "src"};
    run();
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_TRUE(contains(window.reports()[0].text, "2 files could not be copied; the first: "));
    EXPECT_EQ(readFile(t / "dest/src/sub/b.txt"), "x") << "the copy went on past the failure";
    EXPECT_EQ(readFile(t / "dest/src/a.txt"), "x");
#endif
}

// The destination lies inside the entry, so copying it would walk into its own output. Both modes
// refuse the entry before writing anything: folders mode through a report, and files-only mode
// through a "folder was skipped" line in the summary.
TEST_F(JoinFaults, DestinationInsideTheSourceNeverHarmsIt) {
    t.file("tree/top.txt", "top");
    t.file("tree/sub/inner.txt", "inner");
    const fs::path inside = t.folder("tree/out");
    t.file("tree/out/old.txt", "old");
    window.entries = {t / "tree"};
    // slash gives the destination with its final separator, so the check must not depend on how
    // the path is spelled.
    window.destination = slash(inside);
    run();
    ASSERT_EQ(window.reports().size(), 1u);
    // Named, in both modes.
    EXPECT_TRUE(contains(window.reports()[0].text,
                         "cannot copy a folder into itself: " + (t / "tree").string() + "\r\n"))
        << window.reports()[0].text;
    EXPECT_EQ(listing(inside), "old.txt") << "nothing of the entry was copied";

    // Files-only mode does not enter it either: one line in the summary, nothing copied.
    window.boxes.clear();
    window.foldersMode = false;
    run();
    EXPECT_EQ(listing(inside), "old.txt");
    const Message* summary = box("1 folder was skipped:");
    ASSERT_NE(summary, nullptr) << window.texts()[0];
    // The line may land in the listed text or only in the details, so both are searched.
    EXPECT_TRUE(contains(summary->text + summary->details,
                         (t / "tree").string() + ": cannot copy a folder into itself"))
        << summary->text << summary->details;
}

// The first entry is the destination itself, and the second is the temporary root that holds it.
// Each is refused with its own report, keep.txt is untouched and nothing is added beside it.
TEST_F(JoinFaults, SourceThatIsTheDestinationOrItsParentIsRefused) {
    t.file("dest/keep.txt", "keep");
    window.entries = {t / "dest", slash(t.root())};
    run();
    ASSERT_EQ(window.reports().size(), 2u);
    for (const auto& report : window.reports())
        EXPECT_TRUE(contains(report.text, "cannot copy a folder into itself"));
    EXPECT_EQ(readFile(t / "dest/keep.txt"), "keep");
    EXPECT_EQ(listing(t / "dest"), "keep.txt");

    // Folders mode with the folder whose child is the destination's own name.
    window.boxes.clear();
    window.entries = {t / "dest"};
    window.destination = t.root();
    run();
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_EQ(readFile(t / "dest/keep.txt"), "keep");
}

// dest/file.txt is a hard link to h/file.txt, so the files-only copy would write over its own
// source. The run must see this, leave the content whole and say so in a box.
TEST_F(JoinFaults, HardLinkToTheSourceIsTheSameFile) {
    t.file("h/file.txt", "precious");
    fs::create_hard_link(t / "h/file.txt", t / "dest/file.txt");
    window.entries = {t / "h"};
    window.foldersMode = false;
    run();
    EXPECT_EQ(readFile(t / "h/file.txt"), "precious");
    // Still one file under two names, not a copy: what is written under one is read under the
    // other (the link count is no help, Windows' C library always says 1).
    tandrel::test::writeFile(t / "dest/file.txt", "changed");
    EXPECT_EQ(readFile(t / "h/file.txt"), "changed");
    ASSERT_FALSE(window.boxes.empty());
    EXPECT_TRUE(contains(window.boxes[0].text, "source and destination are the same file"));
}

// A destination typed without a final separator must still be treated as the folder. Folders mode
// adds s/ and files-only mode adds f.txt, both inside dest, and the name is never appended to the
// destination text.
TEST_F(JoinFaults, DestinationWithoutFinalSeparatorIsTheSameFolder) {
    t.file("s/f.txt", "f");
    window.entries = {t / "s"};
    window.destination = t / "dest"; // typed by hand, no separator
    run();
    window.foldersMode = false;
    run();
    EXPECT_EQ(listing(t / "dest"), "f.txt s/ s/f.txt");
    EXPECT_FALSE(fs::exists(t / "dests")) << "never dest and name glued together";
}

// Every name must round-trip in both modes: each file holds its own name as content and is read
// back under that name. On POSIX this includes a newline, leading and trailing spaces, and bytes
// that are not valid UTF-8, which named() passes through unchanged. No report may appear.
TEST_F(JoinFaults, EveryNameIsAnOrdinaryName) {
    // 255 characters is the usual limit for one path component on common file systems.
    std::vector<std::string> names = {"-dash", "Ünïcødé ✓", std::string(255, 'n')};
#ifdef _WIN32
    // Windows refuses "?" and control characters and drops a final dot or space; names outside
    // the ANSI code page and beyond the 16-bit range are its own trouble spots.
    for (const char* name : {" lead", "100% [a] {b} & c;d=e,f'g", "名前 😀"})
        names.push_back(name);
#else
    for (const char* name :
         {"what?.txt", "new\nline", " lead and trail ", "dot.", "bad-\xff\xfe-utf8"})
        names.push_back(name);
#endif
    for (const auto& name : names)
        t.file(fs::path("names") / named(name), name);
    window.entries = {t / "names"};
    window.foldersMode = false;
    run();
    for (const auto& name : names)
        EXPECT_EQ(readFile(t / "dest" / named(name)), name) << name;
    window.foldersMode = true;
    run();
    for (const auto& name : names)
        EXPECT_EQ(readFile(t / "dest/names" / named(name)), name) << name;
    EXPECT_TRUE(window.reports().empty());
}

// up links back to loop, so following links would descend forever. The copy takes file.txt once,
// skips up as a folder already reached, and counts it in one report.
TEST_F(JoinFaults, LinkLoopInAFolderCopyEnds) {
#ifdef _WIN32
    GTEST_SKIP() << "std::filesystem of mingw-w64 cannot make symbolic links (Windows wants a "
                    "privilege for them too)";
#else
    t.file("loop/a/file.txt");
    // The relative target ".." resolves from loop/a to loop.
    fs::create_directory_symlink("..", t / "loop/a/up");
    window.entries = {t / "loop"};
    run();
    EXPECT_EQ(listing(t / "dest"), "loop/ loop/a/ loop/a/file.txt");
    ASSERT_EQ(window.reports().size(), 1u);
    EXPECT_TRUE(contains(window.reports()[0].text, "1 folder was skipped; the first: "));
    EXPECT_TRUE(contains(window.reports()[0].text, "up: the folder was reached before"));
#endif
}

// 40,000 is more than 32,767, the largest signed 16-bit value, so a 16-bit count or index would
// overflow. All files must arrive, and no summary may appear.
TEST_F(JoinFaults, MoreFilesThanASixteenBitIndexHolds) {
    if (tandrel::test::runningUnderWine())
        GTEST_SKIP() << "Wine finds a name that is not there yet by reading the whole folder, so "
                        "40,000 new files in one folder take over ten minutes; Windows runs this";
    const fs::path many = t.folder("many");
    for (int i = 0; i < 40000; ++i)
        tandrel::test::writeFile(many / std::to_string(i), "");
    window.entries = {many};
    window.foldersMode = false;
    EXPECT_EQ(run(), JoinRun::Outcome::Done);
    size_t copied = 0;
    // The folder is counted entry by entry because a listing string of 40,000 names would be
    // unwieldy.
    for (auto it = fs::directory_iterator(t / "dest"); it != fs::directory_iterator(); ++it)
        ++copied;
    EXPECT_EQ(copied, 40000u);
    EXPECT_EQ(window.texts(), (std::vector<std::string>{"Done."}));
}

#ifndef _WIN32
// A destination the user may not write is said once, with its reason and the files it stopped,
// not once for each file; the headline counts it as the one line it is, beside a file that
// failed for a reason of its own.
TEST_F(JoinFaults, UnwritableDestinationIsSaidOnce) {
    // Three good files and one dangling link meet a destination the user may not write. The
    // headline must count two lines, matching the details: one for the link and one for the
    // folder, carrying the three files it stopped.
    for (int i = 0; i < 3; ++i)
        t.file("src/f" + std::to_string(i));
    fs::create_symlink(t / "nowhere", t / "src/dangling");
    // The owner keeps read and execute but loses write on dest.
    fs::permissions(t / "dest", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // The root is opened to everyone so the run can reach src and dest inside it.
    fs::permissions(t.root(), fs::perms::all);
    window.entries = {t / "src"};
    window.foldersMode = false;
    // The checks run inside the callback and return their failure as text, or an empty string when
    // all pass. The result is compared once outside.
    const std::string failed = tandrel::test::asOrdinaryUser([&]() -> std::string {
        run();
        const Message* summary =
            box("1 file could not be copied, 1 destination folder could not be written:");
        if (!summary)
            return "no summary counting one file and the folder: " + allText();
        // If the headline's numbers do not add up to the number of detail lines, a failure would
        // be hidden or counted twice.
        if (linesIn(summary->details) != 2 || countsIn(summary->text) != 2)
            return "the headline does not count the lines: " + summary->text;
        if (!contains(summary->details, slash(t / "dest").string() +
                                            ": the destination folder cannot be written: "
                                            "Permission denied (3 files not copied)"))
            return "not said once: " + summary->details;
        return {};
    });
    EXPECT_EQ(failed, "");
}
#else
// Another program (an editor, a virus scanner) that holds a target open without sharing it stops
// that one file, named for what it is and not blamed on the destination folder, in both modes;
// the rest is copied.
TEST_F(JoinFaults, TargetHeldOpenByAnotherProgramIsSaidToBeInUse) {
    // The first part runs in files-only mode with b.txt held open. Only b.txt fails, with the
    // exact "source -> target" line, and a.txt and c.txt are copied. The second part holds the
    // folders-mode target and expects one report.
    t.file("src/a.txt", "new a");
    t.file("src/b.txt", "new b");
    t.file("src/c.txt", "new c");
    const std::string inUse = ": the target file is in use by another program";
    {
        // make_preferred turns the separators into backslashes, matching the path the run prints.
        const fs::path held = t.file("dest/b.txt", "old b").make_preferred();
        tandrel::test::OtherProcess holder(t, held);
        ASSERT_TRUE(holder.holding());
        EXPECT_EQ(join({t / "src"}, false), JoinRun::Outcome::Done);
        const Message* summary = box("1 file could not be copied:");
        ASSERT_NE(summary, nullptr) << allText();
        EXPECT_EQ(summary->details,
                  (t / "src/b.txt").make_preferred().string() + " -> " + held.string() + inUse);
        // The headline's total must equal the number of detail lines, here 1.
        EXPECT_EQ(countsIn(summary->text), linesIn(summary->details));
        EXPECT_EQ(window.texts().back(), "Done.");
    }
    EXPECT_EQ(readFile(t / "dest/a.txt"), "new a");
    EXPECT_EQ(readFile(t / "dest/b.txt"), "old b");
    EXPECT_EQ(readFile(t / "dest/c.txt"), "new c");

    // In folders mode the target lies under dest/src, so that copy of b.txt is the one held.
    const fs::path held = t.file("dest/src/b.txt", "old b").make_preferred();
    tandrel::test::OtherProcess holder(t, held);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(join({t / "src"}, true), JoinRun::Outcome::Done);
    ASSERT_EQ(window.reports().size(), 1u) << allText();
    EXPECT_TRUE(contains(window.reports()[0].text, held.string() + inUse))
        << window.reports()[0].text;
    EXPECT_EQ(readFile(t / "dest/src/c.txt"), "new c");
}
#endif
