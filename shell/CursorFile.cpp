#include "shell/CursorFile.h"

#include "shell/PathText.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace tandrel::shell {

namespace {

// Byte by byte: the compiler then sees no read past a short array.
quint16 word(const QByteArray& bytes, int at) {
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

} // namespace

std::optional<CursorHeader> readCursorHeader(const QByteArray& bytes) {
    // ICONDIR: reserved 0, type 2 (cursor), count; then one 16-byte entry per image, whose
    // "planes" and "bit count" fields hold the hot spot in a cursor file.
    if (bytes.size() < 22 || word(bytes, 0) != 0 || word(bytes, 2) != 2 || word(bytes, 4) == 0)
        return std::nullopt;
    return CursorHeader{word(bytes, 10), word(bytes, 12)};
}

std::optional<QCursor> loadCursorFile(const std::filesystem::path& file) {
    QFile in(toText(file));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    const auto header = readCursorHeader(bytes);
    if (!header)
        return std::nullopt;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "cur");
    const QImage image = reader.read();
    if (image.isNull() || header->hotX >= image.width() || header->hotY >= image.height())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), header->hotX, header->hotY);
}

} // namespace tandrel::shell
