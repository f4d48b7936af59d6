#pragma once

#include "core/views/viewnode.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <array>

// The main window's two node pictures (ImageList1): 0 the blue telephone,
// 1 the red one.
class NodeImages
{
public:
    NodeImages();
    // The picture for image index `image`, showing `selectedImage` while selected.
    QIcon icon(int image, int selectedImage) const;
    // The width and height both pictures' files give.
    static constexpr QSize PictureSize {16, 16};
    // The picture file for image index `image`.
    const QString &file(int image) const { return m_files[size_t(image)]; }

private:
    std::array<QString, 2> m_files;
    std::array<QIcon, 4> m_icons; // by image * 2 + selectedImage
};

// A read-only item model over a TreeModel. Nodes are addressed by pointer;
// a node's parent is found in a table of children arrays built once per
// model, so a tree of a million nodes costs a few bytes per parent, not per node.
// Deferred children (a full view's entries) are made when the view first asks
// for their rows, not when it only asks whether there are any.
class ViewNodeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit ViewNodeModel(const NodeImages *images, QObject *parent = nullptr);

    // Replaces the whole content; no selection or expansion survives.
    void setTree(TreeModel tree);
    const TreeModel &tree() const { return m_tree; }
    const ViewNode *node(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct ChildBlock
    {
        const ViewNode *first; // children.data() of owner
        size_t count;
        const ViewNode *owner; // nullptr for the roots
    };
    void indexChildBlocks();
    // The node's children, made first if they were deferred.
    const std::vector<ViewNode> &childrenOf(const ViewNode *node) const;
    const ChildBlock *blockOf(const ViewNode *node) const;

    const NodeImages *m_images;
    TreeModel m_tree;
    mutable std::vector<ChildBlock> m_blocks; // sorted by first; grows as deferred children are made
};

// The country grid's rows; never fewer than one row on screen, as the grid
// control has no empty state: an empty model shows one row of empty cells.
class GridRowModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(GridModel rows);
    const GridModel &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The columns' names: the header is hidden, but screen readers say them.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    GridModel m_rows;
};
