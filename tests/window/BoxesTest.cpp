// The boxes of a join whose entries are longer than the system's path limit.

#include "shell/Twips.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace tandrel;
using tandrel::test::slash;

namespace {

// Deeper than the longest path the system takes: 4096 bytes on Linux, 32767 UTF-16 units
// through the long form on Windows.
fs::path tooLong(const fs::path& base, int n) {
#ifdef _WIN32
    constexpr int kLevels = 180;
#else
    constexpr int kLevels = 25;
#endif
    fs::path path = base / ("entry-" + std::to_string(n));
    for (int i = 0; i < kLevels; ++i)
        path /= std::string(200, static_cast<char>('a' + i % 26));
    return path;
}

} // namespace

class BoxesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tandrel::test::WindowFixture> fixture;
    ui::Form1* form = nullptr;

    // Joins 15 entries that are too long, in the mode given; returns the boxes of the run.
    std::vector<Message> joinTooLong(bool foldersMode) {
        for (int n = 0; n < 15; ++n)
            form->sourceList().append(tooLong(fixture->tree.root(), n));
        form->Text2->setText(QString::fromStdString(slash(fixture->tree.folder("dest")).string()));
        (foldersMode ? form->Option1 : form->Option2)->setChecked(true);
        form->PushButton2_Click();
        return fixture->dialogs.boxes;
    }

private Q_SLOTS:
    void init() {
        fixture = std::make_unique<tandrel::test::WindowFixture>();
        form = &fixture->start();
    }
    void cleanup() { fixture.reset(); }

    void tooLongEntriesAreSaidSoInFoldersMode() {
        const auto boxes = joinTooLong(true);
        int reports = 0;
        for (const Message& box : boxes)
            if (box.title == "Application Error") {
                ++reports;
                QVERIFY2(box.text.rfind("File name too long: ", 0) == 0, box.text.c_str());
            }
        QCOMPARE(reports, 15);
    }

    void tooLongEntriesAreSaidSoInFilesOnlyMode() {
        const auto boxes = joinTooLong(false);
        QCOMPARE(boxes.size(), size_t(2)); // the summary, then "Done."
        const std::string summary = boxes.front().text;
        const std::string first = tooLong(fixture->tree.root(), 0).string();
        QVERIFY2(summary.find(first + ": File name too long\r\n") != std::string::npos,
                 summary.c_str());
        QVERIFY2(summary.find("and 5 more") != std::string::npos, summary.c_str());
        QCOMPARE(std::count(boxes.front().details.begin(), boxes.front().details.end(), '\n'), 14);
    }
};

QTEST_MAIN(BoxesTest)
#include "BoxesTest.moc"
