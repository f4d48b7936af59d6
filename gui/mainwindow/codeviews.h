#pragma once

#include <QTableView>
#include <QTreeView>

#include <functional>

// A line under "Ничего не найдено" that the user can act on (a click, or
// Enter in the view), such as the offer to look a telephone number up. No
// text, no line.
struct NothingFoundOffer
{
    QString text;
    std::function<void()> action;
};

// What an empty search result says in its view: painted over the viewport,
// not a row of the model, and given to screen readers as the view's
// description. Shared by the tree and the grid.
class NothingFoundNote
{
public:
    explicit NothingFoundNote(QAbstractItemView *view) : m_view(view) { }

    void show(NothingFoundOffer offer);
    void hide();
    bool isShown() const { return m_shown; }
    const NothingFoundOffer &offer() const { return m_offer; }

    // Where the offer stands in the viewport; empty without one.
    QRect offerRect() const;
    // The text's colour: the palette's dim one, darkened where it would be hard to read.
    QColor textColor() const;

    void paint();
    // Mouse and keys on the view; true when the note took the event.
    bool viewportEvent(QEvent *event);
    bool keyPress(QKeyEvent *event);

private:
    QRect textRect() const;
    void runOffer();

    QAbstractItemView *m_view;
    bool m_shown = false;
    NothingFoundOffer m_offer;
    QString m_savedDescription;
};

// A directory tree: no expand buttons, 19 pixels per level, read-only,
// the node under the pointer underlined, the selection visible without focus,
// and auto-expand: the node that becomes selected expands, the one that loses
// the selection collapses (unless it holds the new one).
class CodeTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CodeTreeView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    NothingFoundNote &nothingFound() { return m_nothingFound; }

protected:
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void autoExpand(const QModelIndex &current, const QModelIndex &previous);

    NothingFoundNote m_nothingFound {this};
};

// The country grid: two columns without headers, whole-row selection,
// grid lines, column borders that can be dragged, a vertical scroll bar only.
class CodeGridView : public QTableView
{
    Q_OBJECT
public:
    explicit CodeGridView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    NothingFoundNote &nothingFound() { return m_nothingFound; }

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The column whose right border lies under x, or -1.
    int columnBorderAt(int x) const;

    int m_sizingColumn = -1;
    QList<int> m_columnWidths;
    NothingFoundNote m_nothingFound {this};
};

// Shared look of the tree and grid views.
void keepSelectionVisibleUnfocused(QWidget *view);
