#pragma once

#include <QTableView>
#include <QTreeView>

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

protected:
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void autoExpand(const QModelIndex &current, const QModelIndex &previous);
};

// The country grid: two columns without headers, whole-row selection,
// grid lines, column borders that can be dragged, a vertical scroll bar only.
class CodeGridView : public QTableView
{
    Q_OBJECT
public:
    explicit CodeGridView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    // The column whose right border lies under x, or -1.
    int columnBorderAt(int x) const;

    int m_sizingColumn = -1;
    QList<int> m_columnWidths;
};

// Shared look of the tree and grid views.
void keepSelectionVisibleUnfocused(QWidget *view);
