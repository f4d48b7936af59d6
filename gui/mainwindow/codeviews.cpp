/*
 * Draws the note an empty search result shows over a tree or grid, and the two item views that
 * carry it. NothingFoundNote keeps whether it is shown and its offer, swaps the view's accessible
 * description while shown and puts the old one back on hide, paints on top of the viewport after
 * the view has painted, and sees mouse and key events before the view does. CodeTreeView and
 * CodeGridView each own one note and send paintEvent, viewportEvent and keyPressEvent through it
 * before their base class. The tree expands and collapses nodes as the selection moves. The grid
 * lets column borders inside the cells be dragged and keeps the widths set by hand when the model
 * resets.
 */
#include "gui/mainwindow/codeviews.h"

#include "gui/widgets/guicommon.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// Design sizes in pixels: the tree's indent per level, the grid's lowest row height and its first
// two column widths.
constexpr int TreeIndent = 19;
constexpr int GridRowHeight = 16;
constexpr int NameColumnWidth = 279;
constexpr int CodeColumnWidth = 65;
// How close to a column border the pointer must be to drag it.
constexpr int BorderGrip = 3;
// No dragged column is made narrower than this, and the grid's header uses it as its minimum
// section size.
constexpr int MinColumnWidth = 8;

// Hot tracking: the item under the pointer is drawn underlined in the link colour.
class HotTrackDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first. A hovered row that is not selected then gets an
    // underline and the palette's Link colour as its text colour, while a selected row keeps its
    // highlight colours. State_MouseOver is only set because the view turns on mouse tracking and
    // WA_Hover.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if ((option->state & QStyle::State_MouseOver) && !(option->state & QStyle::State_Selected)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
        }
    }
};

// Both the painted text and the start of the screen-reader description.
const QString NothingFoundText = u"Ничего не найдено"_s;
// Said after the offer, for readers who cannot see that it is a link.
const QString OfferKeyHint = u" — Enter"_s;
// Space between the view's top and the note: the grid's empty row stays clear.
constexpr int NoteTopMargin = 24;

} // namespace

// The view's own description is saved only when the note is not yet shown. A second show, with a
// new offer, therefore does not save the note's text, and hide still restores the description the
// view had before.
void NothingFoundNote::show(NothingFoundOffer offer)
{
    if (!m_shown)
        m_savedDescription = m_view->accessibleDescription();
    m_shown = true;
    m_offer = std::move(offer);
    QString description = NothingFoundText;
    // With an offer the description reads: the found text, ". ", the offer text, then the Enter
    // hint.
    if (!m_offer.text.isEmpty())
        description += u". "_s + m_offer.text + OfferKeyHint;
    m_view->setAccessibleDescription(description);
    // Only a repaint is scheduled; paint() draws the note in the next paintEvent.
    m_view->viewport()->update();
}

void NothingFoundNote::hide()
{
    // Leaving early keeps a second hide from writing a stale saved description back.
    if (!m_shown)
        return;
    m_shown = false;
    m_offer = {};
    m_view->setAccessibleDescription(m_savedDescription);
    // The pointer may have been over the offer with the pointing hand set.
    m_view->viewport()->unsetCursor();
    m_view->viewport()->update();
}

QRect NothingFoundNote::textRect() const
{
    // One line as tall as the font, 4 px in from both sides and NoteTopMargin below the top. For
    // example, a 300 px wide viewport and a 16 px font give (4, 24, 292, 16).
    const QRect area = m_view->viewport()->rect().adjusted(4, NoteTopMargin, -4, 0);
    return QRect(area.left(), area.top(), area.width(), m_view->fontMetrics().height());
}

QRect NothingFoundNote::offerRect() const
{
    if (m_offer.text.isEmpty())
        return {};
    const QRect text = textRect();
    const int width = qMin(text.width(), m_view->fontMetrics().horizontalAdvance(m_offer.text) + 2);
    // Five pixels under the text line, as wide as the offer text plus 2 px, but never wider than
    // the line. For example, the rect (4, 24, 292, 16) has bottom 39, so the offer's top is 44. A
    // 120 px advance gives width 122, and the line's centre x of 149 puts the left edge at 88.
    QRect offer(0, text.bottom() + 5, width, text.height());
    offer.moveLeft(text.center().x() - width / 2);
    return offer;
}

QColor NothingFoundNote::textColor() const
{
    const QPalette &palette = m_view->viewport()->palette();
    // The placeholder colour is passed with the base colour, so the dim text is judged against the
    // background it is drawn on.
    return readableOn(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base));
}

// Called after the base paintEvent, so the note lies over the empty grid or tree. Each text is
// elided to fit its own rect.
void NothingFoundNote::paint()
{
    if (!m_shown)
        return;
    QPainter painter(m_view->viewport());
    painter.setFont(m_view->font());
    painter.setPen(textColor());
    const QRect text = textRect();
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                     m_view->fontMetrics().elidedText(NothingFoundText, Qt::ElideRight, text.width()));
    if (m_offer.text.isEmpty())
        return;
    QFont link = m_view->font();
    link.setUnderline(true);
    painter.setFont(link);
    // The offer takes the view's Link colour, like the hot-tracked rows.
    painter.setPen(m_view->palette().color(QPalette::Link));
    const QRect offer = offerRect();
    painter.drawText(offer, Qt::AlignHCenter | Qt::AlignTop,
                     m_view->fontMetrics().elidedText(m_offer.text, Qt::ElideRight, offer.width()));
}

void NothingFoundNote::runOffer()
{
    // The action may start a new search that replaces this note.
    const std::function<void()> action = m_offer.action;
    // An offer that has text but no action does nothing.
    if (action)
        action();
}

bool NothingFoundNote::viewportEvent(QEvent *event)
{
    // Without a shown offer every event goes to the view untouched.
    if (!m_shown || m_offer.text.isEmpty())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (offerRect().contains(pos))
            m_view->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_view->viewport()->unsetCursor();
        // The move is never taken, so the view still gets it for hot tracking and the grid's
        // border cursor.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Presses are not taken. Only a left release over the offer runs it, and that release is
        // then kept from the view.
        if (mouse->button() != Qt::LeftButton || !offerRect().contains(mouse->position().toPoint()))
            return false;
        runOffer();
        return true;
    }
    default:
        return false;
    }
}

bool NothingFoundNote::keyPress(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Both Return and the keypad Enter count. Without an offer the key stays with the view.
    if (!m_shown || m_offer.text.isEmpty() || !enter)
        return false;
    runOffer();
    return true;
}

void keepSelectionVisibleUnfocused(QWidget *view)
{
    QPalette pal = view->palette();
    // The Active highlight colours are copied into the Inactive group, so the selection looks the
    // same after the view loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    view->setPalette(pal);
}

CodeTreeView::CodeTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setIndentation(TreeIndent);
    // Together with the empty drawBranches, this leaves no expand decoration at all.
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
    // The selection model exists only once the base setModel has run, so the connection has to
    // follow it. Without a model there is nothing to connect.
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection &selected, const QItemSelection &deselected) {
                    // Selection, not the current index: a tree that merely takes
                    // the focus gets a current node but must stay collapsed.
                    const QModelIndexList now = selected.indexes();
                    const QModelIndexList before = deselected.indexes();
                    // value(0) gives an invalid index for an empty selection, and autoExpand
                    // treats that as no node.
                    autoExpand(now.value(0), before.value(0));
                });
}

void CodeTreeView::drawBranches(QPainter *, const QRect &, const QModelIndex &) const
{
    // No expand buttons and no lines: levels show by indentation alone.
}

void CodeTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    m_nothingFound.paint();
}

bool CodeTreeView::viewportEvent(QEvent *event)
{
    return m_nothingFound.viewportEvent(event) || QTreeView::viewportEvent(event);
}

void CodeTreeView::keyPressEvent(QKeyEvent *event)
{
    if (!m_nothingFound.keyPress(event))
        QTreeView::keyPressEvent(event);
}

void CodeTreeView::autoExpand(const QModelIndex &current, const QModelIndex &previous)
{
    if (previous.isValid()) {
        bool holdsCurrent = false;
        // Walks up from the new node. The previous node stays open when it is the new node or one
        // of its ancestors. For example, going from P to its child C keeps P open; going on from C
        // to P's sibling S collapses C.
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
    // The row height is the design's 16, or the font height plus 2 when that is more. A 13 px font
    // gives 16; an 18 px font gives 20. A minimum section size of 1 lets such low rows stand.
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
    // Tracking on the viewport lets viewportEvent switch the cursor over column borders without a
    // button held down.
    viewport()->setMouseTracking(true);
}

void CodeGridView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    // Every new model starts from the design widths; only a reset of the same model keeps the
    // widths set by hand.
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
        // Widths are read just before the reset and written back by applyWidths once it has ended.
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
        // A border lies at a column's viewport position plus its width. With column 0 at 0 and 279
        // wide, x from 276 to 282 hits it. The first column in range wins.
        const int border = columnViewportPosition(column) + columnWidth(column);
        if (qAbs(x - border) <= BorderGrip)
            return column;
    }
    return -1;
}

void CodeGridView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    m_nothingFound.paint();
}

void CodeGridView::keyPressEvent(QKeyEvent *event)
{
    if (!m_nothingFound.keyPress(event))
        QTableView::keyPressEvent(event);
}

bool CodeGridView::viewportEvent(QEvent *event)
{
    // The note comes first, so a click on the offer never starts a drag or a selection.
    if (m_nothingFound.viewportEvent(event))
        return true;
    // Without a header row the column borders in the cells are the grips.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int column = columnBorderAt(mouse->position().toPoint().x());
        if (mouse->button() == Qt::LeftButton && column >= 0) {
            m_sizingColumn = column;
            // The press is kept from the view, so grabbing a border does not select rows.
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = mouse->position().toPoint().x();
        if (m_sizingColumn >= 0) {
            // The width runs from the column's left edge to the pointer. For example, with column
            // 1 starting at 279, x = 300 gives 21, and x = 282 gives 3, which is raised to 8.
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
            // Ends the drag, and keeps the release from the view as the press was kept.
            m_sizingColumn = -1;
            return true;
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}
