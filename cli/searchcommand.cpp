/*
 * Prints a directory tab's search as text and picks the exit code. The tab is looked up by name,
 * all directory files under appDir are loaded, and the result, or the whole directory for a blank
 * query, is written as an indented tree or a two-column grid.
 */
#include "cli/searchcommand.h"

#include "cli/numbercommand.h"
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "core/views/fullviews.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NothingFoundText = u"Ничего не найдено";
// Between the country column and the code column.
constexpr qsizetype ColumnGap = 2;

// Each line is indented two blanks per level; a deferred node gets its children built on a copy,
// so the shared model is left as it is.
void appendTree(const std::vector<ViewNode> &nodes, int depth, QString &out)
{
    for (const ViewNode &node : nodes) {
        out += QString(depth * 2, u' ') + node.text + u'\n';
        if (node.deferred) {
            // Made for the printing only: one district's entries at a time.
            ViewNode made = node;
            MakeChildren(made);
            appendTree(made.children, depth + 1, out);
        } else {
            appendTree(node.children, depth + 1, out);
        }
    }
}

// The name column is padded to the longest name plus ColumnGap: names of 5 and 8 characters are
// both padded to 10 before the code cell.
void appendGrid(const GridModel &rows, QString &out)
{
    qsizetype width = 0;
    for (const GridRow &row : rows)
        width = std::max(width, row.nameCell.size());
    for (const GridRow &row : rows)
        out += row.nameCell.leftJustified(width + ColumnGap) + row.codeCell + u'\n';
}

} // namespace

QString SearchResultText(const DirectorySearch &search)
{
    if (search.isEmpty())
        return NothingFoundText.toString() + u'\n';
    QString out;
    if (search.similar)
        out += SimilarCaption.toString() + u'\n';
    if (const auto *tree = std::get_if<TreeModel>(&search.model))
        appendTree(*tree, 0, out);
    else
        appendGrid(std::get<GridModel>(search.model), out);
    return out;
}

CommandOutput RunSearchCommand(const ProgramOptions &options, const QString &appDir)
{
    CommandOutput result;
    const Directory *directory = DirectoryNamed(options.searchTab);
    // An unknown tab name gives the argument-error exit with no output at all.
    if (!directory) {
        result.exitCode = ArgumentErrorExit;
        return result;
    }
    DirectoryLists lists;
    ConsoleLoadReporter reporter;
    LoadAllDirectories(appDir, lists, reporter);
    // Load warnings go to standard error, and the search still runs over whatever did load.
    result.err = reporter.messages;

    std::optional<DirectorySearch> search = directory->search(lists, options.searchQuery);
    if (!search) {
        // A blank query shows the whole directory, as the window does.
        search.emplace();
        if (std::optional<DirectoryModel> full = directory->buildFull(lists.*directory->list))
            search->model = std::move(*full);
        else
            result.err += u"ruvalo: "_s + directory->buildFailure.toString() + u'\n';
    }
    result.out = SearchResultText(*search);
    result.exitCode = search->isEmpty() ? SearchNothingExit : SearchFoundExit;
    return result;
}
