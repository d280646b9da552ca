#pragma once
// The find files window's results: one row a file found, sortable by any
// column (stable), shown as text in the window's grid. No widgets.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <vector>

namespace zx {

// One result row.
struct FoundFile {
    QString name;
    QString folder;     // ends in "/"
    qint64 size = 0;
    QDateTime modified;
};

// The grid's rows, sortable by any column (stable).
class FoundModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FoundModel(QObject* parent = nullptr);

    void setPlaceholder(const QString& text);   // one row holding text
    void clear();
    void append(std::vector<FoundFile>&& rows);
    const FoundFile& at(int row) const { return rows_[size_t(row)]; }
    int hits() const { return int(rows_.size()); }
    bool isPlaceholder() const { return !placeholder_.isEmpty(); }

    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return order_; }
    void sortBy(int column, Qt::SortOrder order);
    void resort() { sortBy(sortColumn_, order_); }

    static QString sizeText(qint64 size);
    static QString timeText(const QDateTime& t);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order) override { sortBy(column, order); }

private:
    std::vector<FoundFile> rows_;
    QString placeholder_;
    int sortColumn_ = 0;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

}  // namespace zx
