#include "shell/PathText.h"

#include <QDir>
#include <QFile>

namespace tandrel::shell {

QString toText(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path toPath(const QString& text) {
#ifdef _WIN32
    // Qt gives "/" on every system; entries and the destination show "C:\Data\" as Windows does.
    return std::filesystem::path(QDir::toNativeSeparators(text).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

} // namespace tandrel::shell
