#include "ui/DestinationDrops.h"

#include "shell/PathText.h"
#include "sources/FolderPicker.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>

namespace tandrel::ui {

namespace {

// The folder that the first local file or folder of a drop names; empty for none.
QString droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        const QFileInfo dropped(url.toLocalFile());
        if (url.isLocalFile() && dropped.exists())
            return dropped.isDir() ? dropped.absoluteFilePath() : dropped.absolutePath();
    }
    return {};
}

} // namespace

DestinationDrops::DestinationDrops(QLineEdit& box) : QObject(&box), box_(box) {
    box.installEventFilter(this);
}

bool DestinationDrops::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched != &box_ ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return false;
    auto* drop = static_cast<QDropEvent*>(event); // DragEnter and DragMove derive from it
    if (!drop->mimeData()->hasUrls())
        return false; // plain text is typed in as ever
    const QString folder = droppedFolder(drop->mimeData());
    if (folder.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        box_.setText(shell::toText(sources::NormalizeFolderPath(shell::toPath(folder))));
    return true;
}

} // namespace tandrel::ui
