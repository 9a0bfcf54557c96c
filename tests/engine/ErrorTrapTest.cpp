/*
 * Tests the error-report helpers that a recording message sink stands in for the window to
 * observe. ReportErrorPrompt builds the prompt text, and ReportError shows that text with an extra
 * block in one titled box. ErrorTrap runs numbered steps, reports each step that throws together
 * with a freshly read extra block, goes on, and counts the failures. withNewlines turns the
 * prompt's line breaks into plain newlines.
 */
#include "join/command/ErrorTrap.h"
#include "join/copy/JoinError.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tandrel;

namespace {

// Keeps every message in the order shown, so each test can check how many boxes appeared and what
// each one held.
struct RecordingBoxes : MessageBoxes {
    std::vector<Message> shown;
    void showMessage(const Message& m) override { shown.push_back(m); }
};

const char kLocation[] = "in Tandrel11/7/2013.Form1.PushButton1_Click ";

} // namespace

TEST(ErrorReport, PromptLayoutIsExact) {
    EXPECT_EQ(ReportErrorPrompt("Path not found", kLocation, 104),
              "Path not found\r\nin Tandrel11/7/2013.Form1.PushButton1_Click at line 104\r\r"
              "Please email screenshot of this message to support@pelmora.example");
    // An empty message still gets the "\r\n" break before the location, so the prompt starts with
    // that break.
    EXPECT_EQ(ReportErrorPrompt("", kLocation, 100).substr(0, 4), "\r\nin");
}

TEST(ErrorReport, BoxIsTitledAndCarriesTheExtraBlock) {
    RecordingBoxes boxes;
    ReportError(boxes, "boom", kLocation, 102, "\r\n\r\nfile1:\rText2: ");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Application Error");
    EXPECT_EQ(boxes.shown[0].style, BoxStyle::Exclamation);
    EXPECT_EQ(boxes.shown[0].text,
              ReportErrorPrompt("boom", kLocation, 102) + "\r\n\r\nfile1:\rText2: ");
}

TEST(ErrorTrap, ReportsEachFailingStepAndGoesOn) {
    RecordingBoxes boxes;
    int extraReads = 0;
    // The extra block counts its own reads, so "+1", "+2" and "+3" below show it is read once for
    // each failure, when that failure is reported.
    ErrorTrap trap(boxes, kLocation, [&] { return "+" + std::to_string(++extraReads); });
    std::vector<int> ran;
    EXPECT_TRUE(trap.step(100, [&] { ran.push_back(100); }));
    EXPECT_FALSE(trap.step(102, [&] { throw JoinError("first"); }));
    EXPECT_TRUE(trap.step(104, [&] { ran.push_back(104); }));
    // A thrown value that is not an exception is reported as "Unknown error", and later steps
    // still run.
    EXPECT_FALSE(trap.step(106, [&] { throw 42; }));
    EXPECT_FALSE(trap.step(108, [&] { throw std::runtime_error("last"); }));
    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, ReportErrorPrompt("first", kLocation, 102) + "+1");
    EXPECT_EQ(boxes.shown[1].text, ReportErrorPrompt("Unknown error", kLocation, 106) + "+2");
    EXPECT_EQ(boxes.shown[2].text, ReportErrorPrompt("last", kLocation, 108) + "+3");
    EXPECT_EQ(trap.failures(), 3);
}

TEST(ErrorTrap, ExtraBlockThatFailsStillShowsTheReport) {
    RecordingBoxes boxes;
    // The extra block itself throws. The report must still appear, with no extra block appended.
    ErrorTrap trap(boxes, kLocation, []() -> std::string { throw std::runtime_error("x"); });
    trap.step(100, [] { throw JoinError("d"); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, ReportErrorPrompt("d", kLocation, 100));
}

TEST(ErrorTrap, SilentTrapSkipsWithoutAWord) {
    ErrorTrap trap = ErrorTrap::silent();
    bool after = false;
    // A silent trap still returns false for a failing step but shows nothing, and the next step
    // runs.
    EXPECT_FALSE(trap.step(100, [] { throw JoinError("quiet"); }));
    trap.step(100, [&] { after = true; });
    EXPECT_TRUE(after);
}

TEST(MessageBoxes, LineBreaksBecomeNewlines) {
    // "\r\n" is one break and each lone "\r" is another, so "\r\r" gives two newlines.
    EXPECT_EQ(withNewlines("a\r\nb\r\rc\rd"), "a\nb\n\nc\nd");
}
