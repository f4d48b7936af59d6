// Record list + query -> the four searches: the town search against a
// reference, the others by shape; the countries' by code. Input format:
// viewinput.h (the same inputs as fuzz_views).
#include "core/directories/recordline.h"
#include "core/views/searches.h"
#include "viewinput.h"

#include <cstdint>

using namespace fuzz;

namespace {

// Reference match key: upper case, Ё read as Е.
QString referenceKey(const QString &text)
{
    return text.toUpper().replace(QChar(u'\u0401'), QChar(u'\u0415'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ViewInput input;
    if (!readViewInput(data, size, input))
        return 0;
    const QString &editText = input.editText;
    const RecordList &list = input.list;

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
    return 0;
}
