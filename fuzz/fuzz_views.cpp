// Record list + query -> models: ExtractField, the four searches, their wider
// passes and the four full views. The first input byte picks how the query is decoded, the bytes
// up to the first line feed are the query, the rest is a directory file.
#include "core/collation/collation.h"
#include "core/directories/cp1251.h"
#include "core/directories/directoryfile.h"
#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/settings/inifile.h"
#include "core/views/fullviews.h"
#include "core/views/searches.h"
#include "core/views/widersearch.h"
#include "fuzzcommon.h"

#include <cstdint>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString decodeQuery(char mode, QByteArrayView bytes)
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

// Reference field split: fields are the runs between '#'. The line is split
// once: fields are the line split at every separator.
QString referenceField(const QString &line, const QStringList &fields, int fieldNo)
{
    if (trimBlanks(line).isEmpty() || fieldNo < 1)
        return EmptyFieldText.toString();
    if (fieldNo > fields.size() || fields.at(fieldNo - 1).isEmpty())
        return EmptyFieldText.toString();
    return fields.at(fieldNo - 1);
}

// The field numbers around both ends of the line: the views ask for fields 1
// to 4, and each field costs a walk along the line, so a line of a hundred
// separators is checked at its first and its last fields, not at all of them.
void checkFields(const QString &line)
{
    const QStringList fields = line.split(FieldSeparator);
    const int count = int(fields.size());
    for (int fieldNo = -1; fieldNo <= count + 1; ++fieldNo) {
        if (fieldNo == 9 && count > 11)
            fieldNo = count - 2;
        const QString field = ExtractField(line, fieldNo);
        FUZZ_CHECK(field == referenceField(line, fields, fieldNo));
        FUZZ_CHECK(FieldView(line, fieldNo) == field);
    }
}

// Reference match key: upper case, Ё read as Е.
QString referenceKey(const QString &text)
{
    return text.toUpper().replace(QChar(u'\u0401'), QChar(u'\u0415'));
}

int countAtDepth(const TreeModel &model, int depth)
{
    int n = 0;
    for (const ViewNode &node : model)
        n += depth == 1 ? 1 : countAtDepth(node.children, depth - 1);
    return n;
}

// Nodes above the leaves never come without children, leaves have none.
void checkShape(const TreeModel &model, int depth)
{
    for (const ViewNode &node : model) {
        FUZZ_CHECK(depth == 1 ? node.children.empty() : !node.children.empty());
        checkShape(node.children, depth - 1);
    }
}

void checkSortedLevels(const TreeModel &model)
{
    const Collation &order = Collation::treeOrder();
    for (size_t i = 1; i < model.size(); ++i)
        FUZZ_CHECK(order.compare(model[i - 1].text, model[i].text) <= 0);
    for (const ViewNode &node : model)
        checkSortedLevels(node.children);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView all(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView rest = all.sliced(1);
    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView queryBytes = newline < 0 ? rest : rest.first(newline);
    const QByteArrayView fileBytes = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
    const QString editText = decodeQuery(all.front(), queryBytes);

    RecordList list;
    list.addAll(ParseDirectoryText(fileBytes.toByteArray()));
    list.setSorted(true);

    // Fields against the reference on the query and on the lines at both
    // ends of the list: each line costs a few walks along it, and the views
    // below read the fields of every line anyway.
    checkFields(editText);
    for (int i = 0; i < list.count(); ++i) {
        const QString &line = list.at(i);
        if (i < 8 || i >= list.count() - 8)
            checkFields(line);
        FUZZ_CHECK(upperCased(line) == line.toUpper());
    }
    FUZZ_CHECK(upperCased(editText) == editText.toUpper());

    // Full views: nothing for an empty list, otherwise every line is one leaf.
    auto town = BuildTownTree(list);
    if (town)
        MakeAllChildren(*town);
    const auto mobile = BuildMobileTree(list);
    const auto friends = BuildFriendsTree(list);
    const auto grid = BuildCountryGrid(list);
    FUZZ_CHECK(town.has_value() == !list.isEmpty());
    FUZZ_CHECK(mobile.has_value() == !list.isEmpty());
    FUZZ_CHECK(friends.has_value() == !list.isEmpty());
    FUZZ_CHECK(grid.has_value() == !list.isEmpty());
    if (town) {
        FUZZ_CHECK(countAtDepth(*town, 3) == list.count());
        checkShape(*town, 3);
        checkSortedLevels(*town);
        FUZZ_CHECK(countAtDepth(*mobile, 2) == list.count());
        checkShape(*mobile, 2);
        FUZZ_CHECK(countAtDepth(*friends, 2) == list.count());
        checkShape(*friends, 2);
        FUZZ_CHECK(int(grid->size()) == list.count());
    }

    // Searches: the town search keeps every line that contains the query as
    // typed, ignoring case and reading Ё as Е; when that finds nothing and the
    // query had blanks at either end, the lines that contain the trimmed query.
    const TreeQuery treeQuery = MakeTreeQuery(editText);
    FUZZ_CHECK(treeQuery.historyText == trimBlanks(editText));
    if (!treeQuery.isBlank()) {
        const auto countContaining = [&list](const QString &query) {
            const QString key = referenceKey(query);
            int n = 0;
            for (const QString &line : list.lines())
                n += referenceKey(line).contains(key) ? 1 : 0;
            return n;
        };
        int expected = countContaining(editText);
        if (expected == 0 && treeQuery.historyText.toUpper() != editText.toUpper())
            expected = countContaining(treeQuery.historyText);
        const TreeModel found = BuildTownSearch(list, treeQuery);
        FUZZ_CHECK(countAtDepth(found, 3) == expected);
        checkShape(found, 3);
        checkSortedLevels(found);
        const TreeModel foundMobile = BuildMobileSearch(list, treeQuery);
        FUZZ_CHECK(countAtDepth(foundMobile, 2) <= list.count());
        checkShape(foundMobile, 2);
        const TreeModel foundFriends = BuildFriendsSearch(list, treeQuery);
        FUZZ_CHECK(countAtDepth(foundFriends, 2) <= list.count());
        checkShape(foundFriends, 2);
    }
    const CountryQuery countryQuery = MakeCountryQuery(editText);
    FUZZ_CHECK(countryQuery.text.size() <= MaxLineLength);
    if (!countryQuery.isBlank()) {
        const GridModel rows = BuildCountrySearch(list, countryQuery);
        FUZZ_CHECK(int(rows.size()) <= list.count());
        for (const GridRow &row : rows) {
            if (countryQuery.isCode)
                FUZZ_CHECK(row.codeCell == countryQuery.text);
        }
    }

    // The wider passes, the list standing in for every directory: at most
    // each record once, in the searches' shapes.
    if (!treeQuery.isBlank()) {
        const TreeModel towns = BuildSimilarTowns(list, treeQuery.historyText);
        FUZZ_CHECK(countAtDepth(towns, 3) <= list.count());
        checkShape(towns, 3);
        const TreeModel operators = BuildSimilarOperators(list, list, treeQuery.historyText);
        FUZZ_CHECK(countAtDepth(operators, 2) <= list.count());
        checkShape(operators, 2);
        const TreeModel friends = BuildSimilarFriends(list, list, treeQuery.historyText);
        FUZZ_CHECK(countAtDepth(friends, 2) <= list.count());
        checkShape(friends, 2);
        FUZZ_CHECK(int(BuildSimilarCountries(list, treeQuery.historyText).size()) <= list.count());
    }
    return 0;
}
