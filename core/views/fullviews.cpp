/*
 * Builds the full views of the four directories from their record lists and sorts the trees by
 * collation. Each tree builder walks the lines once and opens a group whenever the grouping field
 * differs from the previous line's, then calls SortTreeByText. sortSiblings sorts each node's
 * children before it sorts that node's own level. The town tree leaves each district's entries as
 * a DeferredEntries run (lines, first index, count), and MakeChildren later turns a run into
 * sorted entry nodes and drops it. Entry texts take the form "label [detail]" with each field
 * isolated for direction, and SplitEntryText takes such a text apart again.
 */
#include "core/views/fullviews.h"

#include "core/collation/collation.h"
#include "core/collation/sortkeys.h"
#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/text/safetext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Sorting scatters the lines in memory; asking for a few lines ahead keeps
// the walk in list order from waiting on each one in turn.
constexpr qsizetype PrefetchDistance = 8;

// Only GCC and Clang issue the prefetch; an index past the end is ignored, so callers may pass i +
// PrefetchDistance without clamping it.
inline void prefetchLine(const QStringList &lines, qsizetype index)
{
#if defined(Q_CC_GNU) || defined(Q_CC_CLANG)
    if (index < lines.size())
        __builtin_prefetch(lines.at(index).constData());
#else
    Q_UNUSED(lines);
    Q_UNUSED(index);
#endif
}

ViewNode makeNode(QString text, int imageIndex = BlueTelephoneImage)
{
    ViewNode node;
    node.text = std::move(text);
    node.imageIndex = imageIndex;
    node.selectedImageIndex = RedTelephoneImage;
    return node;
}

QString bracketed(QStringView label, QStringView detail)
{
    QString text;
    // The 3 covers " [" and "]"; isolation marks can add characters beyond this, and the string
    // then grows as usual.
    text.reserve(label.size() + detail.size() + 3);
    appendIsolatedField(text, label);
    text.append(u" ["_s);
    appendIsolatedField(text, detail);
    text.append(u']');
    return text;
}

void sortSiblings(std::vector<ViewNode> &nodes, const Collation &order)
{
    for (ViewNode &node : nodes)
        sortSiblings(node.children, order);
    if (nodes.size() < 2)
        return;
    // Groups come out of a sorted record list mostly in order already; a
    // check with plain comparisons is much cheaper than sort keys.
    bool inOrder = true;
    // Example: "А", "В", "Б" passes at the first pair but fails at ("В", "Б"), so the loop stops
    // and the level is sorted by keys.
    for (size_t i = 1; i < nodes.size() && inOrder; ++i)
        inOrder = order.compare(nodes[i - 1].text, nodes[i].text) <= 0;
    if (inOrder)
        return;
    std::vector<QStringView> texts;
    texts.reserve(nodes.size());
    for (const ViewNode &node : nodes)
        texts.emplace_back(node.text);
    const CollationOrder sorted = SortByCollation(order, texts);
    std::vector<ViewNode> result;
    result.reserve(nodes.size());
    // sorted.order lists indexes into nodes in sorted position; the nodes are moved into result in
    // that order, and the swap leaves the moved-from nodes behind in result.
    for (std::uint32_t index : sorted.order)
        result.push_back(std::move(nodes[index]));
    nodes.swap(result);
}

// The two-level full view of the mobile operators and the acquaintances:
// a group per run of equal field 1, entries "field 2 [field 3]".
std::optional<TreeModel> buildTwoLevelTree(const RecordList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    TreeModel model;
    QStringView previous;
    // Without this flag, a first line with an empty field 1 would equal the empty previous view,
    // no group would be pushed, and model.back() would have nothing to return.
    bool first = true;
    QStringView fields[3];
    const QStringList &lines = list.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        prefetchLine(lines, i + PrefetchDistance);
        FieldViews(lines.at(i), fields, 3);
        if (first || fields[0] != previous) {
            model.push_back(makeNode(fields[0].toString()));
            previous = fields[0];
            first = false;
        }
        // Groups follow runs, not distinct values: the same field 1 in two separate runs gives two
        // sibling groups, which sorting places side by side without merging them.
        model.back().children.push_back(makeNode(bracketed(fields[1], fields[2])));
    }
    SortTreeByText(model);
    return model;
}

} // namespace

void SortTreeByText(TreeModel &model)
{
    sortSiblings(model, Collation::treeOrder());
}

std::optional<TreeModel> BuildTownTree(const RecordList &shTown)
{
    if (shTown.isEmpty())
        return std::nullopt;
    TreeModel model;
    // Field views point into the list's lines, which outlive the walk.
    QStringView previous1;
    QStringView previous2;
    bool first = true;
    QStringView fields[2];
    const QStringList &lines = shTown.lines();
    // The entries are left to MakeChildren: each district keeps its run of lines.
    DeferredEntries *run = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        prefetchLine(lines, i + PrefetchDistance);
        FieldViews(lines.at(i), fields, 2);
        bool newTop = false;
        if (first || fields[0] != previous1) {
            model.push_back(makeNode(fields[0].toString()));
            newTop = true;
        }
        ViewNode &top = model.back();
        // A new top always opens a new district, even when field 2 matches the previous line's.
        if (newTop || fields[1] != previous2) {
            top.children.push_back(makeNode(fields[1].toString()));
            // A run begins at this line's index. Copying the QStringList into the run shares its
            // data through Qt's implicit sharing. The node takes ownership of the run through
            // reset.
            run = new DeferredEntries;
            run->lines = lines;
            run->first = i;
            top.children.back().deferred.reset(run);
        }
        ++run->count;
        previous1 = fields[0];
        previous2 = fields[1];
        first = false;
    }
    SortTreeByText(model);
    return model;
}

void MakeChildren(ViewNode &node)
{
    if (!node.deferred)
        return;
    // Each run line supplies its fields 3 and 4 as "label [detail]". Resetting deferred afterwards
    // makes a second call return at once.
    const DeferredEntries &entries = *node.deferred;
    std::vector<ViewNode> children;
    children.reserve(size_t(entries.count));
    QStringView fields[4];
    for (qsizetype i = entries.first; i < entries.first + entries.count; ++i) {
        FieldViews(entries.lines.at(i), fields, 4);
        children.push_back(makeNode(bracketed(fields[2], fields[3])));
    }
    sortSiblings(children, Collation::treeOrder());
    node.children = std::move(children);
    node.deferred.reset();
}

void MakeAllChildren(TreeModel &model)
{
    for (ViewNode &node : model) {
        MakeChildren(node);
        // The recursion reaches every level, so deferred districts under any top are made.
        MakeAllChildren(node.children);
    }
}

std::optional<TreeModel> BuildMobileTree(const RecordList &shMobile)
{
    return buildTwoLevelTree(shMobile);
}

std::optional<TreeModel> BuildFriendsTree(const RecordList &shFriends)
{
    return buildTwoLevelTree(shFriends);
}

std::optional<GridModel> BuildCountryGrid(const RecordList &shCountry)
{
    if (shCountry.isEmpty())
        return std::nullopt;
    GridModel model;
    model.reserve(size_t(shCountry.count()));
    QStringView fields[2];
    for (const QString &line : shCountry.lines()) {
        FieldViews(line, fields, 2);
        // Rows keep list order; the grid is not sorted.
        model.push_back({fields[0].toString(), fields[1].toString()});
    }
    return model;
}

std::optional<EntryText> SplitEntryText(QStringView text)
{
    // The last " [" opens the detail: a label may hold brackets of its own.
    if (!text.endsWith(u']'))
        return std::nullopt;
    // Example: "Пермь [342]" finds " [" at 5, giving left(5) = "Пермь" and mid(7) chopped by one =
    // "342". "A [b] [c]" gives "A [b]" and "c".
    const qsizetype open = text.lastIndexOf(u" [");
    if (open < 0)
        return std::nullopt;
    return EntryText {text.left(open).toString(), text.mid(open + 2).chopped(1).toString()};
}
