/*
 * A one-column table model of the source folders. paths_ keeps each path exactly, and texts_ keeps
 * its display text at the same row, worked out once on append. Every change goes through the
 * model's begin/end calls so attached views update. path and text throw std::out_of_range for a
 * row outside the list.
 */
#include "sources/SourceList.h"

#include "shell/PathText.h"

#include <stdexcept>

namespace tandrel::sources {

SourceList::SourceList(QObject* parent) : QAbstractTableModel(parent) {}

void SourceList::append(const std::filesystem::path& path) {
    append(std::vector<std::filesystem::path>{path});
}

void SourceList::append(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty())
        return;
    // One insert notice covers the whole batch: appending three paths to a list of two announces
    // rows 2 to 4.
    beginInsertRows({}, count(), count() + static_cast<int>(paths.size()) - 1);
    paths_.reserve(paths_.size() + paths.size());
    texts_.reserve(texts_.size() + paths.size());
    for (const auto& path : paths) {
        paths_.push_back(path);
        texts_.push_back(shell::toText(path));
    }
    endInsertRows();
}

void SourceList::removeAt(int row) {
    if (row < 0 || row >= count())
        throw std::out_of_range("Index out of bounds");
    beginRemoveRows({}, row, row);
    paths_.erase(paths_.begin() + row);
    texts_.erase(texts_.begin() + row);
    endRemoveRows();
}

void SourceList::clear() {
    beginResetModel();
    paths_.clear();
    texts_.clear();
    endResetModel();
}

const std::filesystem::path& SourceList::path(int row) const {
    if (row < 0 || row >= count())
        throw std::out_of_range("Index out of bounds");
    return paths_[static_cast<size_t>(row)];
}

QString SourceList::text(int row) const {
    // path() does the range check and throws for a bad row, so texts_ is indexed only within
    // bounds.
    path(row); // bounds check
    return texts_[static_cast<size_t>(row)];
}

void SourceList::setHeader(const QString& header) {
    header_ = header;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int SourceList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int SourceList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SourceList::data(const QModelIndex& index, int role) const {
    // An invalid index, a row past the end, or any role but display gives an empty QVariant rather
    // than a throw.
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    return texts_[static_cast<size_t>(index.row())];
}

QVariant SourceList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return header_;
    return {};
}

} // namespace tandrel::sources
