#pragma once
// The tree window's item model: the DirectoryTree itself, read-only, shown
// lazily (a node's children are asked for only when the view opens it).
// Holds no copy of the tree: reset() after the tree changed.

#include "tree/directorytree.h"

#include <QAbstractItemModel>

namespace zx {

class DirTreeModel : public QAbstractItemModel {
public:
    explicit DirTreeModel(const DirectoryTree& t, QObject* parent = nullptr);

    // Tells the views that the whole tree may have changed.
    void reset();

    QModelIndex indexOf(DirectoryTree::NodeId n) const;
    DirectoryTree::NodeId nodeOf(const QModelIndex& i) const;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override { return rowCount(parent) > 0; }
    QVariant data(const QModelIndex& i, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;

private:
    const DirectoryTree& t_;
};

}  // namespace zx
