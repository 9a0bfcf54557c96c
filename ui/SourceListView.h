#pragma once
// The list control: a report view with one column, which also takes folders dropped from the
// desktop's file manager.

#include <QTreeView>

#include <filesystem>
#include <vector>

namespace tandrel::ui {

class SourceListView : public QTreeView {
    Q_OBJECT
public:
    explicit SourceListView(QWidget* parent = nullptr);

    // The selected entry's row, or -1 when none is selected.
    int selectedRow() const;

    // The virtual-key code of the Delete key, as the list's key handler expects it.
    static constexpr int kDeleteKey = 46;

Q_SIGNALS:
    void doubleClickedAnywhere();
    void keyDown(int keyCode, int shift);
    void foldersDropped(const std::vector<std::filesystem::path>& folders);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace tandrel::ui
