#pragma once

#include "app/mainwindow/codeviews.h"
#include "app/mainwindow/directories.h"

#include <QWidget>

#include <functional>

class GridRowModel;
class NodeImages;
class QAbstractItemView;
class QComboBox;
class QToolButton;
class ViewNodeModel;

// One page of the main window, built from its directory's description: a
// search panel (label, query box with its history, search button) above the
// directory's view. Everything one directory does on screen runs here; the
// main window only says which record list it works on.
class SearchTab : public QWidget
{
    Q_OBJECT
public:
    SearchTab(const Directory &directory, const NodeImages *images, QWidget *parent = nullptr);

    const Directory &directory() const { return m_directory; }
    QComboBox *box() const { return m_box; }
    QToolButton *button() const { return m_button; }
    QAbstractItemView *view() const { return m_view; }

    // Shows the whole directory. False, with the view emptied, when the view
    // cannot be built; the caller reports the directory's build failure.
    bool showFull(const RecordList &list);
    // The same with the view built already (nullopt: it could not be).
    bool showFull(std::optional<DirectoryModel> model);
    // Searches the list for the box's text, puts the query into the history
    // and shows what was found. False for a blank query: the caller reloads
    // everything instead.
    bool search(const RecordList &list);
    // Puts a query at the top of the box's history; the typed text stays as it is.
    void addToHistory(const QString &query);
    // The status line for this directory: its caption and the record count.
    QString statusText(const RecordList &list) const;

    // What a search that found nothing offers beside "Ничего не найдено",
    // asked with the trimmed query; an offer without text shows nothing more.
    using OfferForQuery = std::function<NothingFoundOffer(const QString &query)>;
    void setNothingFoundOffer(OfferForQuery offerForQuery) { m_offerForQuery = std::move(offerForQuery); }
    NothingFoundNote &nothingFound();

signals:
    // The search button, or Enter in the box.
    void searchRequested();
    // Esc in the box, or in the view where the directory says so.
    void minimizeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *createView(const NodeImages *images);
    void showModel(DirectoryModel model, bool expand);
    void showNothingFound(const QString &query);

    const Directory &m_directory;
    QComboBox *m_box;
    QToolButton *m_button;
    QAbstractItemView *m_view;
    ViewNodeModel *m_treeModel = nullptr;
    GridRowModel *m_gridModel = nullptr;
    OfferForQuery m_offerForQuery;
    bool m_listOpen = false; // the drop-down list is open, or closing with a pick
};
