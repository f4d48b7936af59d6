#pragma once

#include "core/directories/directories.h"
#include "gui/mainwindow/codeviews.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class Announcer;
class GridRowModel;
class NodeImages;
class QAbstractItemView;
class QAction;
class QLabel;
class QComboBox;
class QLabel;
class QToolButton;
class ViewNodeModel;

// One page of the main window, built from its directory's description: a
// search panel (label, query box with its history, search button) above the
// directory's view. Everything one directory does on screen runs here; the
// main window only says which record list it works on.
//
// The page's controls are made when something first needs them, or by
// buildControls(): a page out of sight need not hold up the window's first
// show. Until then the page keeps the query text, the history and the view's
// contents it is given, and the controls start with them.
class SearchTab : public QWidget
{
    Q_OBJECT
public:
    SearchTab(const Directory &directory, const NodeImages *images, QWidget *parent = nullptr);

    const Directory &directory() const { return m_directory; }
    // Makes the controls unless they are made already; controlsBuilt() tells.
    void buildControls();
    bool hasControls() const { return m_box != nullptr; }
    // The controls, made by the first call.
    QComboBox *box();
    QToolButton *button();
    QAbstractItemView *view();
    // The box and the view in the order Tab goes through them.
    std::array<QWidget *, 2> focusChain();

    // The box's text and history, whether or not the box is made yet.
    QString queryText() const;
    void setQueryText(const QString &text);
    QStringList history() const;
    // The history, newest first; the typed text stays as it is.
    void setHistory(const QStringList &queries);

    // Shows the whole directory. False, with the view emptied, when the view
    // cannot be built; the caller reports the directory's build failure.
    bool showFull(const RecordList &list);
    // The same with the view built already (nullopt: it could not be).
    bool showFull(std::optional<DirectoryModel> model);
    // Searches the directory's list for the box's text (the wider pass may
    // read the other lists), puts the query into the history and shows what
    // was found. False for a blank query: the caller reloads everything instead.
    bool search(const DirectoryLists &lists);
    // Puts a query at the top of the box's history; the typed text stays as it is.
    void addToHistory(const QString &query);
    // The status line for this directory: its caption and the record count.
    // Puts the status line's text and tooltip into label.
    StatusLine statusLine(const DirectoryLists &lists) const;
    // A button for action at the panel's right, beside the search button
    // (the contacts' export); made with the controls.
    void addPanelAction(QAction *action);

    // What a search that found nothing offers beside "Ничего не найдено",
    // asked with the trimmed query; an offer without text shows nothing more.
    using OfferForQuery = std::function<NothingFoundOffer(const QString &query)>;
    void setNothingFoundOffer(OfferForQuery offerForQuery) { m_offerForQuery = std::move(offerForQuery); }
    NothingFoundNote &nothingFound();
    // The line "Точных совпадений нет. Похожие:" above the wider pass's records.
    QLabel *similarCaption();
    // Tells screen readers what a search found ("Найдено записей: 12").
    Announcer *announcer();

signals:
    // The controls were just made: the moment to link them to the rest of the window.
    void controlsBuilt();
    // The search button, or Enter in the box.
    void searchRequested();
    // Esc in the box, or in the view where the directory says so.
    void minimizeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void addPanelButton(QAction *action);
    QAbstractItemView *createView();
    void showModel(DirectoryModel model, bool expand);
    void showNothingFound(const QString &query);

    const Directory &m_directory;
    const NodeImages *m_images;
    QComboBox *m_box = nullptr;
    QToolButton *m_button = nullptr;
    QList<QAction *> m_panelActions;
    QAbstractItemView *m_view = nullptr;
    QLabel *m_similarCaption = nullptr;
    Announcer *m_announcer = nullptr;
    // What the controls start with once made.
    QString m_pendingText;
    QStringList m_pendingHistory;
    std::optional<DirectoryModel> m_pendingModel;
    ViewNodeModel *m_treeModel = nullptr;
    GridRowModel *m_gridModel = nullptr;
    OfferForQuery m_offerForQuery;
    bool m_listOpen = false; // the drop-down list is open, or closing with a pick
};
