#pragma once
// The rows of the archive window: one per listed entry, a totals row last,
// sorting by any column with the totals row kept last, and the texts of
// every cell. No widgets: the window shows it in a QTableView.

#include "archives/archive.h"

#include <QAbstractTableModel>
#include <vector>

namespace zx::archives {

enum ZipColumn { ColName = 0, ColDate, ColSize, ColPacked, ColRatio, ColPath, ColumnCount };

// "Ratio": round((1 - packed / size) x 100) and "% ", or "0 % " for an empty entry.
QString ratioText(qint64 size, qint64 packed);

class ZipListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ZipListModel(QObject* parent = nullptr);

    // Fills the rows from a listing (Zip: every entry with a name; RAR: only
    // entries whose unpacked size is not 0) and resets the totals.
    void setListing(ArchiveKind kind, const QList<ArchiveEntry>& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int dataRows() const { return int(order_.size()); }
    bool isFooter(int row) const { return row == dataRows(); }
    // The entry of a data row (after sorting).
    const ArchiveEntry& entryAt(int row) const { return entries_[order_[size_t(row)]]; }
    QString cell(int row, int column) const;
    qint64 totalSize() const { return totalSize_; }
    qint64 totalPacked() const { return totalPacked_; }

private:
    ArchiveKind kind_ = ArchiveKind::Zip;
    std::vector<ArchiveEntry> entries_;
    std::vector<int> order_;
    qint64 totalSize_ = 0, totalPacked_ = 0;
};

}  // namespace zx::archives
