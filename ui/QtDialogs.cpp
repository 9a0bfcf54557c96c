#include "ui/QtDialogs.h"

#include "shell/PathText.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tandrel::ui {

void QtDialogs::showMessage(const Message& message) {
    QMessageBox box(owner_);
    box.setWindowTitle(shell::fromUtf8(message.title));
    box.setText(shell::fromUtf8(withNewlines(message.text)));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(message.style == BoxStyle::Exclamation ? QMessageBox::Warning
                                                       : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    if (!message.details.empty())
        box.setDetailedText(shell::fromUtf8(withNewlines(message.details)));
    box.exec();
}

std::filesystem::path QtDialogs::pickFolder(const QString& prompt) {
    const QString folder = QFileDialog::getExistingDirectory(owner_, prompt);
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
    for (const QString& file : QFileDialog::getOpenFileNames(owner_, title, QString(), pattern))
        files.push_back(shell::toPath(file));
    return files;
}

} // namespace tandrel::ui
