// The find files window's results (see foundmodel.h).
#include "search/foundmodel.h"

#include <QLocale>
#include <algorithm>

namespace zx {

namespace {

// The column titles, indexed by header section; data() and sortBy() use the same column numbers 0
// to 3.
const char* const kHeadings[4] = {"Name", "In Folder", "Size", "Modified"};

}  // namespace

FoundModel::FoundModel(QObject* parent) : QAbstractTableModel(parent) {}

void FoundModel::setPlaceholder(const QString& text)
{
    // While a placeholder is set, the model reports exactly one row, holding the text in column 0,
    // until append() or clear() replaces it.
    beginResetModel();
    rows_.clear();
    placeholder_ = text;
    endResetModel();
}

void FoundModel::clear()
{
    beginResetModel();
    rows_.clear();
    placeholder_.clear();
    endResetModel();
}

void FoundModel::append(std::vector<FoundFile>&& rows)
{
    // An empty batch returns before the placeholder check, so the placeholder stays until real
    // rows arrive.
    if (rows.empty())
        return;
    // Dropping the placeholder first makes the insert below start at row 0 instead of following
    // the placeholder's row.
    if (!placeholder_.isEmpty())
        clear();
    // New rows go at the end. With 5 rows held and a batch of 3, rows 5 to 7 are announced, then
    // moved in.
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (FoundFile& f : rows)
        rows_.push_back(std::move(f));
    endInsertRows();
}

void FoundModel::sortBy(int column, Qt::SortOrder order)
{
    // A column outside 0 to 3 leaves the stored column and order as they were.
    if (column < 0 || column > 3)
        return;
    sortColumn_ = column;
    order_ = order;
    // Column and order are stored even when nothing is sorted, so a later resort() applies them to
    // appended rows.
    if (rows_.size() < 2)
        return;
    Q_EMIT layoutAboutToBeChanged();
    auto less = [column](const FoundFile& a, const FoundFile& b) {
        switch (column) {
        case 0: return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        case 1: return a.folder.compare(b.folder, Qt::CaseInsensitive) < 0;
        case 2: return a.size < b.size;
        default: return a.modified < b.modified;
        }
    };
    // Descending order swaps the arguments instead of negating the result, which keeps the
    // comparison strict, so equal rows keep their order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(), [&less](const FoundFile& a, const FoundFile& b) { return less(b, a); });
    Q_EMIT layoutChanged();
}

QString FoundModel::sizeText(qint64 size)
{
    return QLocale().toString(size);
}

QString FoundModel::timeText(const QDateTime& t)
{
    const QLocale loc;
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone name from the long time format; trimmed() removes the
    // blank it leaves.
    timeFormat.remove(QLatin1Char('t'));   // no time zone name
    return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + loc.toString(t.time(), timeFormat.trimmed());
}

int FoundModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A placeholder always counts as exactly one row.
    return placeholder_.isEmpty() ? int(rows_.size()) : 1;
}

int FoundModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant FoundModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (!placeholder_.isEmpty()) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return placeholder_;
        return {};
    }
    const FoundFile& f = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return f.name;
        case 1: return f.folder;
        case 2: return sizeText(f.size);
        default: return timeText(f.modified);
        }
    }
    // Only the size column is right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() == 2)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FoundModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
        return QString::fromLatin1(kHeadings[section]);
    return {};
}

}  // namespace zx
