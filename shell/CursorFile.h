#pragma once
// Reads a Windows cursor file (.CUR): the hot spot from its header, the picture through Qt's
// image plugins.

#include <QCursor>

#include <filesystem>
#include <optional>

namespace tandrel::shell {

struct CursorHeader {
    int hotX = 0;
    int hotY = 0;
};

// The first image's hot spot, or nothing when the bytes are no cursor file.
std::optional<CursorHeader> readCursorHeader(const QByteArray& bytes);

// The cursor the file holds, or nothing when it cannot be read as one.
std::optional<QCursor> loadCursorFile(const std::filesystem::path& file);

} // namespace tandrel::shell
