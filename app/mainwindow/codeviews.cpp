/*
 * Provides the directory tree view, a grid view, and a helper both use to keep the selection
 * coloured when they lose focus. The tree draws no branches; instead it expands whichever node
 * becomes selected and collapses the deselected one unless it is an ancestor of the new one. The
 * grid hides both headers, so its viewport event handler turns the right borders of cells into
 * resize grips. It also carries user-set column widths across model resets.
 */
#include "app/mainwindow/codeviews.h"

#include "windows/guicommon.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

constexpr int TreeIndent = 19;
constexpr int GridRowHeight = 16;
constexpr int NameColumnWidth = 279;
constexpr int CodeColumnWidth = 65;
// How close to a column border the pointer must be to drag it.
constexpr int BorderGrip = 3;
constexpr int MinColumnWidth = 8;

// Hot tracking: the item under the pointer is drawn underlined in the link colour.
class HotTrackDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Selected items keep the selection look; State_MouseOver only arrives because the tree sets
    // mouse tracking and WA_Hover on its viewport.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if ((option->state & QStyle::State_MouseOver) && !(option->state & QStyle::State_Selected)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
        }
    }
};

} // namespace

void keepSelectionVisibleUnfocused(QWidget *view)
{
    QPalette pal = view->palette();
    // Qt paints an unfocused view with the Inactive group; copying the Active highlight colours
    // there keeps the selection as visible as with focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    view->setPalette(pal);
}

CodeTreeView::CodeTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setIndentation(TreeIndent);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setIconSize(QSize(16, 16));
    setItemDelegate(new HotTrackDelegate(this));
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    keepSelectionVisibleUnfocused(this);
}

void CodeTreeView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection &selected, const QItemSelection &deselected) {
                    // Selection, not the current index: a tree that merely takes
                    // the focus gets a current node but must stay collapsed.
                    const QModelIndexList now = selected.indexes();
                    const QModelIndexList before = deselected.indexes();
                    // value(0) is an invalid index for an empty list, so a plain deselection only
                    // collapses and a selection with nothing deselected only expands.
                    autoExpand(now.value(0), before.value(0));
                });
}

void CodeTreeView::drawBranches(QPainter *, const QRect &, const QModelIndex &) const
{
    // No expand buttons and no lines: levels show by indentation alone.
}

// Walks from current up through its ancestors. If previous is among them, as when moving from a
// node to its child, previous stays open; otherwise it collapses before current expands.
void CodeTreeView::autoExpand(const QModelIndex &current, const QModelIndex &previous)
{
    if (previous.isValid()) {
        bool holdsCurrent = false;
        for (QModelIndex i = current; i.isValid(); i = i.parent()) {
            if (i == previous) {
                holdsCurrent = true;
                break;
            }
        }
        if (!holdsCurrent)
            collapse(previous);
    }
    if (current.isValid())
        expand(current);
}

CodeGridView::CodeGridView(QWidget *parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ContiguousSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setFont(windowFont());
    // Rows as low as the design's where the font allows it.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A 13-pixel font gives max(16, 15) = 16; an 18-pixel one gives 20, so text is never clipped.
    verticalHeader()->setDefaultSectionSize(qMax(GridRowHeight, fontMetrics().height() + 2));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(MinColumnWidth);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultSectionSize(NameColumnWidth);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, PaleBlueColor);
    pal.setColor(QPalette::Text, NavyColor);
    setPalette(pal);
    keepSelectionVisibleUnfocused(this);
    viewport()->setMouseTracking(true);
}

void CodeGridView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    // Each setModel call starts from the design widths 279 and 65; only resets of the same model
    // keep the user's widths.
    m_columnWidths = {NameColumnWidth, CodeColumnWidth};
    auto applyWidths = [this] {
        for (int column = 0; column < m_columnWidths.size(); ++column)
            setColumnWidth(column, m_columnWidths.at(column));
    };
    applyWidths();
    if (!model)
        return;
    // A new search result keeps the column widths the user set.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Read just before the reset while the columns still exist; applyWidths puts them back
        // after modelReset.
        for (int column = 0; column < m_columnWidths.size(); ++column)
            m_columnWidths[column] = columnWidth(column);
    });
    connect(model, &QAbstractItemModel::modelReset, this, applyWidths);
}

int CodeGridView::columnBorderAt(int x) const
{
    if (!model())
        return -1;
    for (int column = 0; column < model()->columnCount(); ++column) {
        // Right border in viewport coordinates: with widths 279 and 65 and no scroll, borders sit
        // at 279 and 344, and x from 276 to 282 grips column 0.
        const int border = columnViewportPosition(column) + columnWidth(column);
        if (qAbs(x - border) <= BorderGrip)
            return column;
    }
    return -1;
}

bool CodeGridView::viewportEvent(QEvent *event)
{
    // Without a header row the column borders in the cells are the grips.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int column = columnBorderAt(mouse->position().toPoint().x());
        // Only a left press on a grip is consumed, so it neither selects a row nor starts a drag
        // selection; other presses go to the table.
        if (mouse->button() == Qt::LeftButton && column >= 0) {
            m_sizingColumn = column;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = mouse->position().toPoint().x();
        if (m_sizingColumn >= 0) {
            // Width runs from the column's left edge to the pointer, at least 8: column 0 at 0
            // with x = 150 gets 150, with x = 3 gets 8.
            setColumnWidth(m_sizingColumn, qMax(MinColumnWidth, x - columnViewportPosition(m_sizingColumn)));
            return true;
        }
        if (columnBorderAt(x) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_sizingColumn >= 0) {
            // The release is consumed too, so the table never sees half of a press-release pair.
            m_sizingColumn = -1;
            return true;
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}
