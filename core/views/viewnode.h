#pragma once

#include <QSharedData>
#include <QString>
#include <QStringList>

#include <vector>

// Indexes into the main window's two node pictures.
inline constexpr int BlueTelephoneImage = 0;
inline constexpr int RedTelephoneImage = 1;

// Entries a node has but has not made yet: one entry "field 2 [field 3]" for
// each of count record lines from first on, sorted by text when made (see
// MakeChildren in fullviews.h). A full view's entries, one per record line,
// are most of its memory, and only the opened nodes' entries are ever looked at.
struct DeferredEntries : QSharedData
{
    QStringList lines; // shares the record list's lines, no copy
    qsizetype first = 0;
    qsizetype count = 0;
};

// One node of a tree view. Plain data: views are built as models first and
// then put into their controls.
struct ViewNode
{
    QString text;
    int imageIndex = BlueTelephoneImage;
    int selectedImageIndex = RedTelephoneImage;
    std::vector<ViewNode> children;
    // Set while the children are still to be made; children is empty then.
    QExplicitlySharedDataPointer<const DeferredEntries> deferred;
};

// A tree model: the ordered root nodes.
using TreeModel = std::vector<ViewNode>;

// Whether a node has children, made or still to be made.
inline bool HasChildren(const ViewNode &node)
{
    return !node.children.empty() || node.deferred;
}

// The number of a node's children, made or still to be made.
inline size_t ChildCount(const ViewNode &node)
{
    return node.deferred ? size_t(node.deferred->count) : node.children.size();
}

// One row of the country grid.
struct GridRow
{
    QString nameCell; // column 0
    QString codeCell; // column 1
};

using GridModel = std::vector<GridRow>;
