#pragma once
// The source folder list: entries in the order they were appended, duplicates allowed. Each
// keeps its exact path beside the text it shows, so that no name is mangled on its way to the
// join.

#include <QAbstractTableModel>

#include <filesystem>
#include <vector>

namespace tandrel::sources {

class SourceList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SourceList(QObject* parent = nullptr);

    void append(const std::filesystem::path& path);
    void append(const std::vector<std::filesystem::path>& paths); // one insertion for many
    void removeAt(int row);
    void clear();

    int count() const { return static_cast<int>(paths_.size()); }
    // The entry at row, counted from 0; raises std::out_of_range past the end.
    const std::filesystem::path& path(int row) const;
    QString text(int row) const;

    // The column's header; empty until the list's column is created at start-up.
    void setHeader(const QString& header);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<std::filesystem::path> paths_;
    std::vector<QString> texts_;
    QString header_;
};

} // namespace tandrel::sources
