// How long the window's list takes to take in the folders of a walk, against the walk itself:
// walks ROOT with the engine's AddSubfolders, then appends every folder found to the source
// list shown in a real list view, as "Add All Subfolders In Folder" does, and lets the view
// lay itself out and paint. Prints both times and their ratio.

#include "join/copy/FolderPaths.h"
#include "join/copy/FolderWalker.h"
#include "sources/SourceList.h"
#include "ui/SourceListView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrel-bench-list-append ROOT\n");
        return 2;
    }
    tandrel::sources::SourceList list;
    tandrel::ui::SourceListView view;
    view.setModel(&list);
    view.resize(504, 97);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    tandrel::FolderList folders{tandrel::withFinalSeparator(argv[1])};
    tandrel::AddSubfolders(folders);
    const qint64 walkNs = timer.nsecsElapsed();

    timer.restart();
    list.append(folders);
    view.scrollToBottom();
    view.repaint();
    QCoreApplication::processEvents();
    const qint64 appendNs = timer.nsecsElapsed();

    std::printf("folders %d walk %.1f ms append %.1f ms ratio %.2f\n", list.count(), walkNs / 1e6,
                appendNs / 1e6, static_cast<double>(appendNs) / static_cast<double>(walkNs));
    return 0;
}
