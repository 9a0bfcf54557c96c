#pragma once
// Picking a folder in the folder dialog, and the form every picked path is stored in.

#include <QString>

#include <filesystem>

namespace tandrel::shell {
class Dialogs;
}

namespace tandrel::sources {

inline const QString kPickFolderPrompt = QStringLiteral("Please select folder:");

// The chosen folder's path, or an empty path when the user cancelled.
std::filesystem::path PickFolder(shell::Dialogs& dialogs, const QString& prompt);

// Every ":\\" collapsed to ":\" (Windows), and a final separator unless there is one already.
std::filesystem::path NormalizeFolderPath(const std::filesystem::path& path);

} // namespace tandrel::sources
