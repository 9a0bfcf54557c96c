/*
 * A single-column, single-selection list view that never edits in place and reports user actions
 * as signals: any double-click, every key press with a key code and shift bits, and folder drops.
 * Drags are accepted only when they carry at least one local folder.
 */
#include "ui/SourceListView.h"

#include "shell/PathText.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>

namespace tandrel::ui {

namespace {

// Only local URLs that name an existing directory are kept. A drop of one folder and one file
// yields one path.
std::vector<std::filesystem::path> droppedFolders(const QMimeData* data) {
    std::vector<std::filesystem::path> folders;
    if (!data || !data->hasUrls())
        return folders;
    for (const QUrl& url : data->urls()) {
        const QString local = url.toLocalFile();
        if (!local.isEmpty() && QFileInfo(local).isDir())
            folders.push_back(shell::toPath(local));
    }
    return folders;
}

// Shift, Ctrl and Alt as bits 1, 2 and 4, the way the key handler receives them.
int shiftState(Qt::KeyboardModifiers modifiers) {
    // Example: Shift with Ctrl gives 1 | 2 = 3.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

SourceListView::SourceListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // fast with tens of thousands of entries
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone); // a long path is cut at the column's edge
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

int SourceListView::selectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection leaves at most one selected row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SourceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    // The base handler runs first, then the signal, also for a double-click on empty space below
    // the rows.
    Q_EMIT doubleClickedAnywhere();
}

void SourceListView::keyPressEvent(QKeyEvent* event) {
    // Keys other than Delete are reported with code 0.
    const int code = event->key() == Qt::Key_Delete ? kDeleteKey : 0;
    Q_EMIT keyDown(code, shiftState(event->modifiers()));
    QTreeView::keyPressEvent(event); // the key is not swallowed
}

void SourceListView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag with no folder is not accepted, so nothing can be dropped from it.
    if (!droppedFolders(event->mimeData()).empty())
        event->acceptProposedAction();
}

void SourceListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFolders(event->mimeData()).empty())
        event->acceptProposedAction();
}

void SourceListView::dropEvent(QDropEvent* event) {
    const auto folders = droppedFolders(event->mimeData());
    if (folders.empty())
        return;
    event->acceptProposedAction();
    Q_EMIT foldersDropped(folders);
}

} // namespace tandrel::ui
