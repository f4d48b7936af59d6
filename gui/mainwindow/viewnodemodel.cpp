/*
 * Backs the main window's views with Qt item models. NodeImages turns two picture files into four
 * deferred icons, one per pair of normal and selected picture. ViewNodeModel shows a TreeModel by
 * storing each node's address in its index, and finds a node's parent through a table of child
 * blocks sorted by start address, one block per children vector. Deferred children are made in
 * childrenOf, which also adds their block to that table. GridRowModel shows a two-column grid that
 * always reports at least one row. setTree rebuilds the block table, because every pointer in it
 * points into the replaced tree.
 */
#include "gui/mainwindow/viewnodemodel.h"

#include "core/views/fullviews.h"
#include "gui/widgets/deferredicon.h"

#include <algorithm>
#include <functional>
#include <new>

using namespace Qt::StringLiterals;

namespace {
const QString CountryColumnName = u"Страна"_s;
const QString CodeColumnName = u"Код"_s;
} // namespace

NodeImages::NodeImages() : m_files {u":/pictures/telephone-blue.svg"_s, u":/pictures/telephone-red.svg"_s}
{
    // Read when a view first draws a node, not while the window is made, nor
    // when the view first measures a row.
    for (int image = 0; image < 2; ++image) {
        for (int selected = 0; selected < 2; ++selected) {
            // The slot is image * 2 + selected, and the lambda uses the picture of `image`
            // normally and of `selected` while selected; for example image 1 with selected 0 fills
            // slot 2: red normally, blue while selected.
            m_icons[size_t(image * 2 + selected)] = DeferredIcon(
                [normal = m_files[size_t(image)], chosen = m_files[size_t(selected)]] {
                    QIcon icon;
                    icon.addFile(normal, QSize(16, 16), QIcon::Normal);
                    icon.addFile(normal, QSize(16, 16), QIcon::Active);
                    icon.addFile(chosen, QSize(16, 16), QIcon::Selected);
                    return icon;
                },
                PictureSize);
        }
    }
}

QIcon NodeImages::icon(int image, int selectedImage) const
{
    // Indexes outside 0..1 give an empty icon instead of reading past the four slots.
    if (image < 0 || image > 1 || selectedImage < 0 || selectedImage > 1)
        return {};
    return m_icons[size_t(image * 2 + selectedImage)];
}

ViewNodeModel::ViewNodeModel(const NodeImages *images, QObject *parent)
    : QAbstractItemModel(parent), m_images(images)
{ }

void ViewNodeModel::setTree(TreeModel tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    indexChildBlocks();
    endResetModel();
}

void ViewNodeModel::indexChildBlocks()
{
    // The roots' block has no owner, so parent() gives an invalid index for a root.
    m_blocks.clear();
    if (!m_tree.empty())
        m_blocks.push_back({m_tree.data(), m_tree.size(), nullptr});
    // Iterative walk: a deep tree must not exhaust the stack.
    std::vector<const ViewNode *> pending;
    for (const ViewNode &root : m_tree)
        pending.push_back(&root);
    while (!pending.empty()) {
        const ViewNode *node = pending.back();
        pending.pop_back();
        if (node->children.empty())
            continue;
        m_blocks.push_back({node->children.data(), node->children.size(), node});
        for (const ViewNode &child : node->children)
            pending.push_back(&child);
    }
    // Sorted by start address so blockOf can binary search; blocks never overlap, as each is a
    // distinct vector's storage.
    std::sort(m_blocks.begin(), m_blocks.end(), [](const ChildBlock &a, const ChildBlock &b) {
        return std::less<const ViewNode *>()(a.first, b.first);
    });
}

const std::vector<ViewNode> &ViewNodeModel::childrenOf(const ViewNode *node) const
{
    // Children already made, or never deferred, are returned as they are without touching the
    // block table.
    if (!node->deferred)
        return node->children;
    // The node belongs to m_tree, which this model owns and changes only here.
    auto *owned = const_cast<ViewNode *>(node);
    try {
        MakeChildren(*owned);
    } catch (const std::bad_alloc &) {
        // No room for the entries: the node shows none rather than stopping the program.
        owned->deferred.reset();
        owned->children.clear();
        return node->children;
    }
    // The new block goes in at its sorted place, so parent() can later find this node as the owner
    // of these children.
    if (!node->children.empty()) {
        const ChildBlock block {node->children.data(), node->children.size(), node};
        const auto place = std::upper_bound(
            m_blocks.begin(), m_blocks.end(), block.first,
            [](const ViewNode *n, const ChildBlock &b) { return std::less<const ViewNode *>()(n, b.first); });
        m_blocks.insert(place, block);
    }
    return node->children;
}

const ViewNodeModel::ChildBlock *ViewNodeModel::blockOf(const ViewNode *node) const
{
    // The last block starting at or before node; each block is one vector's storage.
    auto it = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), node,
        [](const ViewNode *n, const ChildBlock &b) { return std::less<const ViewNode *>()(n, b.first); });
    if (it == m_blocks.begin())
        return nullptr;
    --it;
    // The node must lie before the block's end: with a block starting at p with count 3, p + 2 is
    // inside and p + 3 gives nullptr.
    return std::less<const ViewNode *>()(node, it->first + it->count) ? &*it : nullptr;
}

const ViewNode *ViewNodeModel::node(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const ViewNode *>(index.internalPointer());
}

QModelIndex ViewNodeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // Asking for a row under a deferred parent makes that parent's children here.
    const std::vector<ViewNode> &siblings = parent.isValid() ? childrenOf(node(parent)) : m_tree;
    if (size_t(row) >= siblings.size())
        return {};
    return createIndex(row, 0, const_cast<ViewNode *>(&siblings[size_t(row)]));
}

QModelIndex ViewNodeModel::parent(const QModelIndex &child) const
{
    const ViewNode *n = node(child);
    if (!n)
        return {};
    const ChildBlock *block = blockOf(n);
    if (!block || !block->owner)
        return {};
    const ViewNode *owner = block->owner;
    const ChildBlock *ownerBlock = blockOf(owner);
    if (!ownerBlock)
        return {};
    // The owner's row is its offset in its own block: an owner at first + 4 is row 4.
    return createIndex(int(owner - ownerBlock->first), 0, const_cast<ViewNode *>(owner));
}

int ViewNodeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(m_tree.size());
    // Like index(), this makes deferred children, so a view that counts rows of an expanded node
    // creates its entries.
    return int(childrenOf(node(parent)).size());
}

int ViewNodeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ViewNodeModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    if (!parent.isValid())
        return !m_tree.empty();
    // HasChildren answers without making deferred children, so a view can draw an expander without
    // creating entries.
    return HasChildren(*node(parent));
}

QVariant ViewNodeModel::data(const QModelIndex &index, int role) const
{
    const ViewNode *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case Qt::DecorationRole:
        return m_images ? m_images->icon(n->imageIndex, n->selectedImageIndex) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ViewNodeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Leaves lose the expander without the view having to ask hasChildren again.
    if (!HasChildren(*node(index)))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

void GridRowModel::setRows(GridModel rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int GridRowModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // An empty grid still reports one row; data() gives empty text for it.
    return qMax(1, int(m_rows.size()));
}

int GridRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant GridRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const size_t row = size_t(index.row());
    if (row >= m_rows.size())
        return QString(); // the one empty row of an empty grid
    // Column 0 is the name cell and column 1 the code cell; columnCount allows no others.
    return index.column() == 0 ? m_rows[row].nameCell : m_rows[row].codeCell;
}

Qt::ItemFlags GridRowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant GridRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections outside 0..1 fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? CountryColumnName : CodeColumnName;
}
