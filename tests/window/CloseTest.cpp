// Closing the window in the middle of a big copy ends the program at once, and leaves nothing
// half-written under a target's name. The program is this test's own executable, started again
// with --close-during-copy: closing ends that process, not the test.

#include "join/copy/FileCopier.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>

using namespace tandrel;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kBigSize = 768u << 20;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes a file of real (not sparse) data, large enough to take a while to copy.
void writeBig(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 'b');
    for (std::uintmax_t done = 0; done < kBigSize; done += block.size()) {
        block[0] = static_cast<char>(done >> 20); // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// The program side: a real window joins the big file in files-only mode, and is closed from a
// timer while the copy runs. Writes when it closed, and its own temporary folder, to report.
int closeDuringCopy(int argc, char** argv, const fs::path& report) {
    QApplication app(argc, argv);
    test::WindowFixture fixture;
    ui::Form1& form = fixture.start();
    writeBig(fixture.tree / "program/Samples/Folder1/big.bin");
    fixture.tree.folder("program/Samples/Folder2");
    form.Text2->setText(QString::fromStdString((report.parent_path() / "dest").string()));
    form.Option2->setChecked(true);
    form.PushButton6_Click();
    // A few event rounds into the run, while the big file is being copied, the window closes.
    QTimer closer;
    int busyTicks = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (form.mousePointer() != Pointer::Hourglass || ++busyTicks < 3)
            return;
        std::ofstream(report) << std::to_string(monotonicSeconds()) << "\n"
                              << fixture.tree.root().string() << "\n";
        form.close();
    });
    closer.start(15);
    form.PushButton2_Click();
    for (const std::string& text : fixture.dialogs.texts())
        std::fprintf(stderr, "the join ended before the close: %s\n", text.c_str());
    return 3;
}

} // namespace

class CloseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingDuringABigCopyEndsAtOnceAndNamesNoPartialFile() {
        test::TempTree tree;
        tree.folder("dest");
        const fs::path report = tree / "closed";
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--close-during-copy"), QString::fromStdString(report.string())});
        QVERIFY(program.waitForFinished(120000));
        const double ended = monotonicSeconds();
        QCOMPARE(program.exitCode(), 0);
        std::ifstream in(report);
        double closed = 0;
        std::string programTree;
        in >> closed;
        std::getline(in >> std::ws, programTree);
        if (!programTree.empty())
            fs::remove_all(programTree);
        QVERIFY2(ended - closed < 0.5, std::to_string(ended - closed).c_str());
        // The copy was cut short: its target has no name yet, or is the complete file.
        std::error_code ec;
        const auto size = fs::file_size(tree / "dest/big.bin", ec);
        QVERIFY2(ec || size == kBigSize, std::to_string(size).c_str());
        for (const auto& entry : fs::directory_iterator(tree / "dest")) {
            const std::string name = entry.path().filename().string();
            QVERIFY2(name == "big.bin" || FileCopier::isTempName(name), name.c_str());
        }
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--close-during-copy")
        return closeDuringCopy(argc, argv, argv[2]);
    QApplication app(argc, argv);
    CloseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CloseTest.moc"
