#include "shell/SkinFramework.h"

#include <QFile>
#include <QRegularExpression>
#include <QWidget>

namespace tandrel::shell {

namespace {

const QRegularExpression& markerLine() {
    static const QRegularExpression marker(QStringLiteral("^\\s*/\\*\\s*@(\\w+)\\s*\\*/\\s*$"),
                                           QRegularExpression::MultilineOption);
    return marker;
}

} // namespace

bool SkinFramework::LoadSkin(const QString& path, const QString& /*section*/) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    sheet_ = QString::fromUtf8(file.readAll());
    return true;
}

QString SkinFramework::part(const QString& name) const {
    // The text from the marker's line to the next marker, or to the end.
    QString found;
    QString current; // the part before any marker has no name
    qsizetype from = 0;
    auto it = markerLine().globalMatch(sheet_);
    while (true) {
        const bool more = it.hasNext();
        const QRegularExpressionMatch match = more ? it.next() : QRegularExpressionMatch();
        const qsizetype end = more ? match.capturedStart() : sheet_.size();
        if (current == name)
            found += sheet_.mid(from, end - from);
        if (!more)
            return found;
        current = match.captured(1);
        from = match.capturedEnd();
    }
}

QString SkinFramework::styleSheet() const {
    QString sheet = part(QString());
    if (framesAndOptions_)
        sheet += part(QStringLiteral("frames"));
    if (buttons_)
        sheet += part(QStringLiteral("buttons"));
    if (options_ & kSkinDialogs)
        sheet += part(QStringLiteral("dialogs"));
    return sheet;
}

void SkinFramework::ApplyWindow(QWidget* window) const {
    // Boxes and dialogs are children of the window, so they take its sheet too.
    window->setStyleSheet(styleSheet());
}

} // namespace tandrel::shell
