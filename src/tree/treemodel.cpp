// The tree window's item model (see treemodel.h).
#include "tree/treemodel.h"

namespace zx {

DirTreeModel::DirTreeModel(const DirectoryTree& t, QObject* parent) : QAbstractItemModel(parent), t_(t) {}

// The model holds no data of its own, so an empty reset is enough: views drop every index and ask
// again for rows and text.
void DirTreeModel::reset()
{
    beginResetModel();
    endResetModel();
}

// The index's internal id is the node id itself; a node that is not valid, or has no row, gives
// the invalid index.
QModelIndex DirTreeModel::indexOf(DirectoryTree::NodeId n) const
{
    if (!t_.isValid(n))
        return {};
    const int r = t_.row(n);
    return r < 0 ? QModelIndex() : createIndex(r, 0, quintptr(n));
}

DirectoryTree::NodeId DirTreeModel::nodeOf(const QModelIndex& i) const
{
    return i.isValid() ? DirectoryTree::NodeId(i.internalId()) : DirectoryTree::kNone;
}

// Rows come from the parent node's children, or from the top level for the invalid parent; any
// column but 0, or a row past the list, gives the invalid index.
QModelIndex DirTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto& list = parent.isValid() ? t_.children(nodeOf(parent)) : t_.topLevel();
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, 0, quintptr(list[size_t(row)]));
}

QModelIndex DirTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const auto p = t_.parent(nodeOf(child));
    return p == DirectoryTree::kNone ? QModelIndex() : indexOf(p);
}

int DirTreeModel::rowCount(const QModelIndex& parent) const
{
    // Following the Qt convention, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? t_.children(nodeOf(parent)).size() : t_.topLevel().size());
}

QVariant DirTreeModel::data(const QModelIndex& i, int role) const
{
    if (!i.isValid() || role != Qt::DisplayRole)
        return {};
    return t_.text(nodeOf(i));
}

Qt::ItemFlags DirTreeModel::flags(const QModelIndex& i) const
{
    return i.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace zx
