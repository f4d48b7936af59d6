#pragma once

// What the view fuzzers (fuzz_views, fuzz_searches, fuzz_widersearch) share:
// one input format and the checks of a tree's shape. The first input byte
// picks how the query is decoded, the bytes up to the first line feed are the
// query, the rest is a directory file.
#include "core/collation/collation.h"
#include "core/directories/cp1251.h"
#include "core/directories/directoryfile.h"
#include "core/directories/recordlist.h"
#include "core/views/viewnode.h"
#include "fuzzcommon.h"

#include <cstdint>

namespace fuzz {

struct ViewInput
{
    QString editText;
    RecordList list; // sorted, as the program keeps its lists
};

inline QString decodeQuery(char mode, QByteArrayView bytes)
{
    switch (uchar(mode) % 3) {
    case 0:
        return decodeWindows1251(bytes);
    case 1:
        return QString::fromUtf8(bytes);
    default: // raw UTF-16, lone surrogates included, as a paste could bring
        return QString(reinterpret_cast<const QChar *>(bytes.data()), bytes.size() / 2);
    }
}

// Fills input from the fuzzer's bytes; false for an empty input.
inline bool readViewInput(const uint8_t *data, size_t size, ViewInput &input)
{
    if (size < 1)
        return false;
    const QByteArrayView all(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView rest = all.sliced(1);
    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView queryBytes = newline < 0 ? rest : rest.first(newline);
    const QByteArrayView fileBytes = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
    input.editText = decodeQuery(all.front(), queryBytes);
    input.list.addAll(ParseDirectoryText(fileBytes.toByteArray()));
    input.list.setSorted(true);
    return true;
}

inline int countAtDepth(const TreeModel &model, int depth)
{
    int n = 0;
    for (const ViewNode &node : model)
        n += depth == 1 ? 1 : countAtDepth(node.children, depth - 1);
    return n;
}

// Nodes above the leaves never come without children, leaves have none.
inline void checkShape(const TreeModel &model, int depth)
{
    for (const ViewNode &node : model) {
        FUZZ_CHECK(depth == 1 ? node.children.empty() : !node.children.empty());
        checkShape(node.children, depth - 1);
    }
}

inline void checkSortedLevels(const TreeModel &model)
{
    const Collation &order = Collation::treeOrder();
    for (size_t i = 1; i < model.size(); ++i)
        FUZZ_CHECK(order.compare(model[i - 1].text, model[i].text) <= 0);
    for (const ViewNode &node : model)
        checkSortedLevels(node.children);
}

} // namespace fuzz
