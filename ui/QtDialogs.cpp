/*
 * Shows message boxes and folder and file pickers owned by owner_. makeBox turns a Message into a
 * plain-text box with only an OK button, an icon chosen by its style and optional details. It then
 * widens the box so the title fits.
 */
#include "ui/QtDialogs.h"

#include "shell/PathText.h"
#include "ui/BoxText.h"
#include "ui/FittedMessageBox.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

namespace tandrel::ui {

void QtDialogs::showMessage(const Message& message) {
    makeBox(message, owner_)->exec();
}

std::unique_ptr<QMessageBox> QtDialogs::makeBox(const Message& message, QWidget* owner) {
    std::unique_ptr<QMessageBox> box = std::make_unique<FittedMessageBox>(owner);
    box->setWindowTitle(shell::fromUtf8(message.title));
    // Plain text shows characters such as < and & as they are.
    box->setText(shell::fromUtf8(withNewlines(message.text)));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(message.style == BoxStyle::Exclamation   ? QMessageBox::Warning
                 : message.style == BoxStyle::Information ? QMessageBox::Information
                                                          : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    if (!message.details.empty())
        box->setDetailedText(shell::fromUtf8(withNewlines(message.details)));
    // A box sizes itself by its text; a short text would cut the title short.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // Example: a bold title 200 pixels wide gives a spacer of 320 pixels, which the box cannot
    // shrink below.
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
    // The spacer spans every column of a new bottom row. A box whose layout is not a grid gets no
    // such minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    BoxText::replaceLabel(*box);
    return box;
}

std::filesystem::path QtDialogs::pickFolder(const QString& prompt) {
    const QString folder = QFileDialog::getExistingDirectory(owner_, prompt);
    // A cancelled picker returns an empty string, which is passed on as an empty path.
    return folder.isEmpty() ? std::filesystem::path() : shell::toPath(folder);
}

std::vector<std::filesystem::path> QtDialogs::pickFiles(const QString& title,
                                                        const QString& filter) {
    std::vector<std::filesystem::path> files;
#ifndef _WIN32
    // "*.*" means every file on Windows; elsewhere it would hide names without a dot.
    const QString pattern = QString(filter).replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
#else
    const QString pattern = filter;
#endif
    // A cancelled picker gives no names and so an empty vector.
    for (const QString& file : QFileDialog::getOpenFileNames(owner_, title, QString(), pattern))
        files.push_back(shell::toPath(file));
    return files;
}

} // namespace tandrel::ui
