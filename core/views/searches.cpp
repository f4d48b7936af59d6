#include "core/views/searches.h"

#include "core/collation/collation.h"
#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/views/displaytext.h"
#include "core/views/fullviews.h"
#include "core/views/matching.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Indexes of the lines that match, in list order. The lines are visited in
// memory order (see RecordList::scanOrder), which is what makes a search of a
// million lines quick.
template<class Matches> std::vector<std::uint32_t> matchingLines(const RecordList &list, Matches matches)
{
    std::vector<std::uint32_t> hits;
    for (const LineRef &line : list.scanOrder()) {
        if (matches(line.text()))
            hits.push_back(line.index);
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

// The lines in which matches(finder, line) finds the query: the text as typed
// first; when that finds nothing and the box held blanks at either end (a
// paste often brings one), the trimmed text.
template<class Matches>
std::vector<std::uint32_t> findLines(const RecordList &list, const TreeQuery &query, Matches matches)
{
    MatchFinder typed(query.matchText);
    std::vector<std::uint32_t> hits
        = matchingLines(list, [&](QStringView line) { return matches(typed, line); });
    if (!hits.empty() || query.isBlank())
        return hits;
    const QString trimmedText = upperCased(query.historyText);
    if (trimmedText == query.matchText)
        return hits;
    MatchFinder trimmed(trimmedText);
    return matchingLines(list, [&](QStringView line) { return matches(trimmed, line); });
}

ViewNode makeNode(QString text, int imageIndex)
{
    ViewNode node;
    node.text = std::move(text);
    node.imageIndex = imageIndex;
    node.selectedImageIndex = RedTelephoneImage;
    return node;
}

// Found entries always show the red telephone.
ViewNode makeEntry(QStringView label, QStringView open, QStringView detail, QStringView close)
{
    QString text;
    text.reserve(label.size() + open.size() + detail.size() + close.size());
    appendIsolatedField(text, label);
    text.append(open);
    appendIsolatedField(text, detail);
    text.append(close);
    return makeNode(std::move(text), RedTelephoneImage);
}

} // namespace

// Mobile operators and acquaintances: a group per run of field 1 equal
// ignoring case among the given records, named as the run's first record
// writes it; entries "field 2 (field 3)" in list order, not sorted.
TreeModel TwoLevelSearchTree(const RecordList &list, const std::vector<std::uint32_t> &lines)
{
    TreeModel model;
    QString previousUpper;
    QString groupUpper;
    bool first = true;
    for (std::uint32_t index : lines) {
        const QString &line = list.lines().at(index);
        const QStringView field1 = FieldView(line, 1);
        upperCasedInto(field1, groupUpper);
        if (first || groupUpper != previousUpper) {
            model.push_back(makeNode(field1.toString(), BlueTelephoneImage));
            previousUpper.swap(groupUpper);
            first = false;
        }
        model.back().children.push_back(makeEntry(FieldView(line, 2), u" (", FieldView(line, 3), u")"));
    }
    return model;
}

TreeModel TownSearchTree(const RecordList &shTown, const std::vector<std::uint32_t> &lines)
{
    TreeModel model;
    // Keys are compared with the previous matching record only.
    QStringView previous1;
    QStringView previous2;
    bool first = true;
    for (std::uint32_t index : lines) {
        const QString &line = shTown.lines().at(index);
        const QStringView field1 = FieldView(line, 1);
        const QStringView field2 = FieldView(line, 2);
        bool newTop = false;
        if (first || field1 != previous1) {
            model.push_back(makeNode(field1.toString(), BlueTelephoneImage));
            newTop = true;
        }
        ViewNode &top = model.back();
        if (newTop || field2 != previous2)
            top.children.push_back(makeNode(field2.toString(), BlueTelephoneImage));
        top.children.back().children.push_back(
            makeEntry(FieldView(line, 3), u" [", FieldView(line, 4), u"]"));
        previous1 = field1;
        previous2 = field2;
        first = false;
    }
    SortTreeByText(model);
    return model;
}

namespace {

TreeModel buildTwoLevelSearch(const RecordList &list, const TreeQuery &query, int firstField, int secondField)
{
    return TwoLevelSearchTree(
        list, findLines(list, query, [firstField, secondField](MatchFinder &finder, QStringView line) {
            return finder.foundIn(FieldView(line, firstField))
                || finder.foundIn(FieldView(line, secondField));
        }));
}

} // namespace

TreeQuery MakeTreeQuery(const QString &editText)
{
    TreeQuery query;
    query.historyText = trimBlanks(editText);
    query.matchText = upperCased(editText);
    return query;
}

CountryQuery MakeCountryQuery(const QString &editText)
{
    CountryQuery query;
    query.text = trimBlanks(editText);
    if (query.text.size() > MaxLineLength) {
        // Cut at 255 characters, never inside a surrogate pair.
        qsizetype length = MaxLineLength;
        if (query.text.at(length - 1).isHighSurrogate())
            --length;
        query.text.truncate(length);
    }
    query.isCode = !query.text.isEmpty();
    for (QChar c : std::as_const(query.text)) {
        if (c < u'0' || c > u'9') {
            query.isCode = false;
            break;
        }
    }
    return query;
}

std::vector<std::uint32_t> FindTownLines(const RecordList &shTown, const TreeQuery &query)
{
    return findLines(shTown, query,
                     [](MatchFinder &finder, QStringView line) { return finder.foundIn(line); });
}

TreeModel BuildTownSearch(const RecordList &shTown, const TreeQuery &query)
{
    return TownSearchTree(shTown, FindTownLines(shTown, query));
}

TreeModel BuildMobileSearch(const RecordList &shMobile, const TreeQuery &query)
{
    return buildTwoLevelSearch(shMobile, query, 3, 1);
}

TreeModel BuildFriendsSearch(const RecordList &shFriends, const TreeQuery &query)
{
    return buildTwoLevelSearch(shFriends, query, 2, 3);
}

GridModel BuildCountrySearch(const RecordList &shCountry, const CountryQuery &query)
{
    GridModel model;
    MatchFinder finder(query.text);
    for (const QString &line : shCountry.lines()) {
        const QStringView name = FieldView(line, 1);
        const QStringView code = FieldView(line, 2);
        bool hit;
        if (query.isCode) {
            hit = finder.equals(code);
        } else {
            hit = finder.foundIn(name) || finder.foundIn(code);
        }
        if (hit)
            model.push_back({name.toString(), code.toString()});
    }
    return model;
}
