/*
 * Builds the full-view models from record lists: a three-level town tree, two-level trees for
 * mobile operators and acquaintances, and a flat country grid. Trees group consecutive lines that
 * have equal leading fields, then every sibling list is sorted recursively by the tree collation.
 * An empty list gives no model at all, never an empty one.
 */
#include "views/fullviews.h"

#include "data/collation.h"
#include "data/recordline.h"
#include "data/recordlist.h"
#include "data/sortkeys.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Every node shows the selected image in red; the normal image defaults to blue.
ViewNode makeNode(QString text, int imageIndex = BlueTelephoneImage)
{
    ViewNode node;
    node.text = std::move(text);
    node.imageIndex = imageIndex;
    node.selectedImageIndex = RedTelephoneImage;
    return node;
}

// Builds "label [detail]". The reserve adds 3 for " [" and "]"; for example, "A" and "1" give "A
// [1]".
QString bracketed(QStringView label, QStringView detail)
{
    QString text;
    text.reserve(label.size() + detail.size() + 3);
    text.append(label);
    text.append(u" ["_s);
    text.append(detail);
    text.append(u']');
    return text;
}

// Sorts the children before the parent level. Sorting uses precomputed keys in a stable order, so
// equal texts keep their input order; nodes are moved into place, not copied.
void sortSiblings(std::vector<ViewNode> &nodes, const Collation &order)
{
    for (ViewNode &node : nodes)
        sortSiblings(node.children, order);
    if (nodes.size() < 2)
        return;
    // Groups come out of a sorted record list mostly in order already; a
    // check with plain comparisons is much cheaper than sort keys.
    bool inOrder = true;
    for (size_t i = 1; i < nodes.size() && inOrder; ++i)
        inOrder = order.compare(nodes[i - 1].text, nodes[i].text) <= 0;
    if (inOrder)
        return;
    std::vector<QStringView> texts;
    texts.reserve(nodes.size());
    for (const ViewNode &node : nodes)
        texts.emplace_back(node.text);
    const SortKeys keys(order, texts);
    const std::vector<qsizetype> sorted = keys.stableOrder();
    std::vector<ViewNode> result;
    result.reserve(nodes.size());
    // sorted lists original indices in their new order; for texts B, A, C it is 1, 0, 2.
    for (qsizetype index : sorted)
        result.push_back(std::move(nodes[size_t(index)]));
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
    bool first = true;
    for (const QString &line : list.lines()) {
        const QStringView group = FieldView(line, 1);
        // A group starts only when field 1 differs from the previous line's, so equal values that
        // are not adjacent form separate groups.
        if (first || group != previous) {
            model.push_back(makeNode(group.toString()));
            previous = group;
            first = false;
        }
        // Each line adds exactly one leaf under the latest group.
        model.back().children.push_back(makeNode(bracketed(FieldView(line, 2), FieldView(line, 3))));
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
    for (const QString &line : shTown.lines()) {
        const QStringView field1 = FieldView(line, 1);
        const QStringView field2 = FieldView(line, 2);
        bool newTop = false;
        // A top node starts whenever field 1 changes. A second-level node starts on that change or
        // on a change of field 2, so the same field 2 under a new field 1 still gets its own node.
        if (first || field1 != previous1) {
            model.push_back(makeNode(field1.toString()));
            newTop = true;
        }
        ViewNode &top = model.back();
        if (newTop || field2 != previous2)
            top.children.push_back(makeNode(field2.toString()));
        // The leaf is "field 3 [field 4]" under the latest second-level node.
        top.children.back().children.push_back(makeNode(bracketed(FieldView(line, 3), FieldView(line, 4))));
        previous1 = field1;
        previous2 = field2;
        first = false;
    }
    SortTreeByText(model);
    return model;
}

std::optional<TreeModel> BuildMobileTree(const RecordList &shMobile)
{
    return buildTwoLevelTree(shMobile);
}

std::optional<TreeModel> BuildFriendsTree(const RecordList &shFriends)
{
    return buildTwoLevelTree(shFriends);
}

// One row per line, fields 1 and 2, in list order; unlike the trees, the grid is not sorted here.
std::optional<GridModel> BuildCountryGrid(const RecordList &shCountry)
{
    if (shCountry.isEmpty())
        return std::nullopt;
    GridModel model;
    model.reserve(size_t(shCountry.count()));
    for (const QString &line : shCountry.lines())
        model.push_back({ExtractField(line, 1), ExtractField(line, 2)});
    return model;
}
