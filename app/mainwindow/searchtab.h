#pragma once

#include <QWidget>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QToolButton;

// One page of the main window: a search panel (label, query box with its
// history, search button) above the directory's view.
class SearchTab : public QWidget
{
    Q_OBJECT
public:
    struct Names
    {
        QString page; // TabSheet1
        QString panel; // Panel3
        QString label; // Label1
        QString box; // search
        QString button; // btnFindTown
        QString labelText;
        QString buttonHint;
        QString viewName; // what screen readers call the view
    };

    SearchTab(const Names &names, QAbstractItemView *view, QWidget *parent = nullptr);

    QComboBox *box() const { return m_box; }
    QToolButton *button() const { return m_button; }
    QAbstractItemView *view() const { return m_view; }
    QLabel *label() const { return m_label; }

    // Puts a query at the top of the box's history; the typed text stays as it is.
    void addToHistory(const QString &query);

private:
    QLabel *m_label;
    QComboBox *m_box;
    QToolButton *m_button;
    QAbstractItemView *m_view;
};
