#pragma once

#include "core/views/fullviews.h"
#include "core/views/viewnode.h"

#include <QStringList>

// Every path from a root to a leaf of a tree, "root / branch / leaf": what a
// search shows, in the order it shows it.
inline void appendLeafPaths(const TreeModel &nodes, const QString &prefix, QStringList &out)
{
    for (const ViewNode &node : nodes) {
        const QString path = prefix.isEmpty() ? node.text : prefix + QStringLiteral(" / ") + node.text;
        if (node.deferred) {
            ViewNode made = node;
            MakeChildren(made);
            appendLeafPaths(made.children, path, out);
        } else if (node.children.empty()) {
            out.append(path);
        } else {
            appendLeafPaths(node.children, path, out);
        }
    }
}

inline QStringList leafPaths(const TreeModel &model)
{
    QStringList out;
    appendLeafPaths(model, QString(), out);
    return out;
}
