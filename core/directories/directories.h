#pragma once

#include "core/directories/loaders.h"
#include "core/views/viewnode.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

// What a directory's view shows: a tree or the country table.
using DirectoryModel = std::variant<TreeModel, GridModel>;

// A search that ran: the text that goes into the box's history and what the
// view shows.
struct DirectorySearch
{
    QString historyText;
    DirectoryModel model;
    // Found by the wider pass (views/widersearch.h): the search itself found
    // nothing, and the view says so above these records.
    bool similar = false;
    bool isEmpty() const;
    // The records found: the leaves of a tree, the rows of a grid.
    qsizetype entryCount() const;
};

// The line above the wider pass's records.
inline constexpr QStringView SimilarCaption = u"Точных совпадений нет. Похожие:";

struct Directory;

// What the status line says while a tab is shown.
struct StatusLine
{
    QString text;
    QString toolTip; // empty for none
};

// One directory of the main window, described once: its file, its record
// list, how its views are built and searched, and what its tab is called.
// The main window builds its four tabs from the four rows of Directories.
struct Directory
{
    enum class ViewKind { Tree, Grid };

    QStringView fileName; // opened by the edit command
    RecordList DirectoryLists::*list; // filled by the full reload
    // The full view; nullopt when it cannot be built (reported with buildFailure).
    std::optional<DirectoryModel> (*buildFull)(const RecordList &list);
    QStringView buildFailure;
    // The search for a box's text in the directory's list, then, when that
    // finds nothing, the wider pass, which may read the other lists too;
    // nullopt for a blank query, which means a full reload instead.
    std::optional<DirectorySearch> (*search)(const DirectoryLists &lists, const QString &editText);
    QStringView statusCaption; // followed by the record count in the status line
    // The status line; the contacts' tells each source's count apart.
    StatusLine (*statusLine)(const Directory &directory, const DirectoryLists &lists);

    // The tab. The object names are the design's: the settings file keys the
    // boxes by them.
    QStringView caption;
    QStringView pageName; // TabSheet1
    QStringView panelName; // Panel3
    QStringView labelName; // Label1
    QStringView boxName; // search
    QStringView buttonName; // btnFindTown
    QStringView viewObjectName; // Tree
    QStringView labelText;
    QStringView buttonHint;
    QStringView viewName; // what screen readers call the view
    QStringView viewHint; // the view's tooltip, if any
    ViewKind viewKind;
    // Showing the page puts the focus into its box.
    bool focusBoxOnShow;
    // Tab goes from the box to the view rather than from the view to the box.
    bool boxBeforeView;
    // Esc in the view minimises the program (it always does in the box).
    bool escapeInView;
};

inline constexpr int DirectoryCount = 4;

// The four directories in tab order: towns, mobile operators, countries, contacts.
extern const std::array<Directory, DirectoryCount> Directories;

// The directory whose command-line name (town, mobile, country, friends:
// its file name without ".txt") is name; nullptr for another name.
const Directory *DirectoryNamed(QStringView name);

// A full view built away from the window: the start-up builds the four on
// the loading thread, while the window is still being made.
struct PrebuiltView
{
    bool built = false; // false: the window builds it itself
    std::optional<DirectoryModel> model; // as buildFull gave it
};
using PrebuiltViews = std::array<PrebuiltView, DirectoryCount>;

// Builds the full view of each directory in Directories' order. A view whose
// build throws is left unbuilt, so that the window's own build meets the
// failure again and reports it as usual.
void BuildFullViews(const DirectoryLists &lists, PrebuiltViews &views);
