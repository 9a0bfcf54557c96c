/*
 * Tests the source-folder list model and the command that adds a whole folder tree to it. One test
 * drives a SourceList through appends, a removal and clears while QAbstractItemModelTester watches
 * it; the tester fails the test on any signal that disagrees with the model's contents. The other
 * runs addFolderTree with a scripted folder dialog and an events callback that starts a full join
 * run the first time it is called. It then checks that the join finished while the walk was still
 * going, and that the walk's folders still reached the list.
 */
#include "sources/SourceList.h"
#include "join/command/JoinRun.h"
#include "sources/SourceListCommands.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempTree.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace tandrel;
using tandrel::sources::SourceList;
using tandrel::sources::SourceListCommands;
using tandrel::test::slash;
using tandrel::test::TempTree;

class SourceListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Views rely on the model's signals matching its contents after every change.
    void modelKeepsItsContractThroughEveryChange() {
        SourceList list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setHeader(QStringLiteral("Source Folder(s)"));
        list.append(std::filesystem::path("/a/"));
        // Duplicates are kept: "/a/" plus three paths, "/b/" among them twice, gives four rows,
        // and the empty vector adds none.
        list.append(std::vector<std::filesystem::path>{"/b/", "/c/", "/b/"});
        list.append(std::vector<std::filesystem::path>{});
        QCOMPARE(list.rowCount(), 4);
        // Removing row 1, the first "/b/", leaves "/a/", "/c/", "/b/", so row 1 now reads "/c/".
        list.removeAt(1);
        QCOMPARE(list.text(1), QStringLiteral("/c/"));
        // A bad index throws and leaves all three rows in place.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.removeAt(9));
        QCOMPARE(list.rowCount(), 3);
        list.clear();
        // A second clear on an already empty list must still keep the model's contract.
        list.clear();
        QCOMPARE(list.rowCount(), 0);
    }

    // "Start Joining" clicked while "Add All Subfolders In Folder" walks runs a whole join run
    // inside the walk; the walk then finishes and appends what it found.
    void startJoiningDuringTheWalkRuns() {
        TempTree t;
        t.folder("tree/a/deep");
        t.folder("tree/b");
        t.file("join-source/note.txt", "hello");
        t.folder("dest");
        test::ScriptedDialogs dialogs;
        dialogs.folderAnswers.push_back(t / "tree");
        test::FakeWindow joinWindow;
        joinWindow.entries = {slash(t / "join-source")};
        joinWindow.destination = slash(t / "dest");

        SourceList list;
        std::vector<JoinRun::Outcome> outcomes;
        std::vector<bool> walking;
        // The events callback reads this pointer, so it is filled in before addFolderTree starts
        // the walk.
        SourceListCommands* commands = nullptr;
        SourceListCommands::Window window{dialogs,
                                          [](Pointer) {},
                                          [&] {
                                              // Records whether the walk was in progress on each
                                              // chance to run events, and starts the join only on
                                              // the first one.
                                              walking.push_back(commands->walking());
                                              if (outcomes.empty())
                                                  outcomes.push_back(JoinRun(joinWindow).run());
                                          },
                                          t / "program",
                                          {}}; // every chance to run events is taken
        SourceListCommands addTree(list, window);
        commands = &addTree;
        addTree.addFolderTree();

        // Exactly one Done outcome: the join ran once, inside the walk, and completed.
        QCOMPARE(outcomes, std::vector<JoinRun::Outcome>{JoinRun::Outcome::Done});
        QCOMPARE(test::readFile(t / "dest/join-source/note.txt"), std::string("hello"));
        // The first recorded chance to run events came while the walk was in progress.
        QVERIFY(!walking.empty() && walking.front());
        QVERIFY(!addTree.walking());
        QCOMPARE(list.count(), 4); // tree, a, b, a/deep
        // Neither the walk nor the join put up any message box.
        QVERIFY(dialogs.boxes.empty());
    }
};

QTEST_MAIN(SourceListTest)
#include "SourceListTest.moc"
