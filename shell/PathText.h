#pragma once
// Paths cross into Qt only here: the engine keeps std::filesystem paths with their exact bytes,
// the widgets show text.

#include <QString>

#include <filesystem>

namespace tandrel::shell {

// The text to show for a path; bytes that are not valid UTF-8 show as replacement characters.
QString toText(const std::filesystem::path& path);

// The path a text names (the file system's own encoding), with the system's own separators.
std::filesystem::path toPath(const QString& text);

// UTF-8 text of the engine's messages.
inline QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace tandrel::shell
