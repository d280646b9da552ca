// The archive window's rows and their texts.
#include "archives/ziplistmodel.h"

#include "platform/filenames.h"

#include "mainform/format.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zx::archives {

QString ratioText(qint64 size, qint64 packed)
{
    // An empty entry gets a fixed text, and this early return also keeps the next line from
    // dividing by zero.
    if (size == 0)
        return QStringLiteral("0 % ");
    // Halves go to the even neighbour (the default rounding mode).
    const double r = std::nearbyint((1.0 - double(packed) / double(size)) * 100.0);
    // For example, size 8 and packed 3 give (1 - 0.375) x 100 = 62.5, which rounds to 62, giving
    // "62% "; a packed size above the size gives a negative value, so size 100 and packed 150 give
    // "-50% ".
    return QString::number(qint64(r)) + QStringLiteral("% ");
}

ZipListModel::ZipListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ZipListModel::setListing(ArchiveKind kind, const QList<ArchiveEntry>& entries)
{
    // The reset tells attached views to drop every index and selection, since the rows, their
    // order and the totals are all rebuilt here.
    beginResetModel();
    kind_ = kind;
    entries_.clear();
    entries_.reserve(size_t(entries.size()));
    totalSize_ = totalPacked_ = 0;
    for (const ArchiveEntry& e : entries) {
        if (e.name.isEmpty())
            continue;
        if (kind == ArchiveKind::Rar && e.size == 0)
            continue;   // directories and empty files are not listed for RAR
        entries_.push_back(e);
        // Unknown sizes are negative and count as 0, so an entry of unknown size adds nothing to
        // the totals.
        totalSize_ += std::max<qint64>(e.size, 0);
        totalPacked_ += std::max<qint64>(e.packed, 0);
    }
    // order_ maps each data row of the view to a position in entries_; it starts as the identity,
    // so rows show in listing order until sort is called.
    order_.resize(entries_.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = int(i);
    endResetModel();
}

int ZipListModel::rowCount(const QModelIndex& parent) const
{
    // The rows are one per kept entry plus the totals row at index dataRows(); an empty listing
    // still has one row, the totals.
    return parent.isValid() ? 0 : dataRows() + 1;
}

int ZipListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ZipListModel::cell(int row, int column) const
{
    // The totals row has no date or path, so those columns stay empty.
    if (isFooter(row)) {
        switch (column) {
        case ColName: return QStringLiteral("Total");
        case ColSize: return commas(totalSize_);
        case ColPacked: return commas(totalPacked_);
        case ColRatio: return ratioText(totalSize_, totalPacked_);
        default: return QString();
        }
    }
    const ArchiveEntry& e = entryAt(row);
    switch (column) {
    case ColName: return platform::displayFileName(entryFileName(e.name));
    case ColDate: {
        if (e.mtime < 0)
            return QString();
        const QLocale loc;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(e.mtime);
        if (kind_ == ArchiveKind::Rar)   // short date and long time
            return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   loc.toString(t.time(), QLocale::LongFormat);
        return loc.toString(t.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
               loc.toString(t.time(), QLocale::ShortFormat);
    }
    // A compressed file may not say how big its content is.
    case ColSize: return e.size < 0 ? QString() : QString::number(e.size);
    case ColPacked: return e.packed < 0 ? QString() : QString::number(e.packed);
    case ColRatio: return e.size < 0 || e.packed < 0 ? QString() : ratioText(e.size, e.packed);
    case ColPath: {
        const QString dir = entryDir(e.name);
        // Non-RAR paths begin with a space; the RAR path is shown exactly as entryDir returns it.
        return kind_ == ArchiveKind::Rar ? dir : QLatin1Char(' ') + dir;
    }
    default: return QString();
    }
}

QVariant ZipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    // Date, Size, Packed and Ratio are right-aligned, being the columns from ColDate to ColRatio
    // in ZipColumn's order.
    if (role == Qt::TextAlignmentRole && index.column() >= ColDate && index.column() <= ColRatio)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ZipListModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char* const names[ColumnCount] = {"File name", "Date & Time", "Size", "Packed", "Ratio", "Path"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(names[section]);
    return {};
}

Qt::ItemFlags ZipListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The totals row can be shown but not selected, so clicks and selections land only on entries.
    if (isFooter(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ZipListModel::sort(int column, Qt::SortOrder order)
{
    Q_EMIT layoutAboutToBeChanged();
    // Keys first, so that 100,000 rows sort without building texts per comparison.
    const bool textual = column == ColName || column == ColPath;
    // Only one key vector is filled: text keys for name and path, numeric keys for the others.
    std::vector<qint64> nkeys;
    std::vector<QString> skeys;
    (textual ? skeys.resize(entries_.size()) : nkeys.resize(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ArchiveEntry& e = entries_[i];
        switch (column) {
        case ColDate: nkeys[i] = e.mtime; break;
        case ColSize: nkeys[i] = e.size; break;
        case ColPacked: nkeys[i] = e.packed; break;
        case ColRatio:
            // The same rounded percentage as ratioText, and 0 for an empty entry, so the Ratio
            // column sorts by the numbers it shows.
            nkeys[i] = e.size ? qint64(std::nearbyint((1.0 - double(e.packed) / double(e.size)) * 100.0)) : 0;
            break;
        // Keys are case-folded so names differing only in case sort next to each other; the
        // default branch covers ColName and any other column.
        case ColPath: skeys[i] = entryDir(e.name).toCaseFolded(); break;
        default: skeys[i] = entryFileName(e.name).toCaseFolded(); break;
        }
    }
    // stable_sort keeps tied rows in their previous order, so a later sort by another column keeps
    // the earlier order within ties; order_ never holds the totals row, so it stays last either
    // way.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        int c;
        if (textual)
            c = skeys[size_t(a)] < skeys[size_t(b)] ? -1 : (skeys[size_t(b)] < skeys[size_t(a)] ? 1 : 0);
        else
            c = nkeys[size_t(a)] < nkeys[size_t(b)] ? -1 : (nkeys[size_t(a)] > nkeys[size_t(b)] ? 1 : 0);
        // Descending flips the test to c > 0 instead of swapping operands, so equal keys still
        // compare as not less and keep their order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // entries_ is untouched; only order_ moves, so entryAt(row) follows the new order from here
    // on.
    Q_EMIT layoutChanged();
}

}  // namespace zx::archives
