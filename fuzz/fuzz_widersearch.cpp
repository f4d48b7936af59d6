// Record list + query -> the wider passes a search falls back to when it finds
// nothing: similar towns, operators, acquaintances and countries, the one list
// standing in for every directory. Input format: viewinput.h (the same inputs
// as fuzz_views).
#include "core/views/searches.h"
#include "core/views/widersearch.h"
#include "viewinput.h"

#include <cstdint>

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ViewInput input;
    if (!readViewInput(data, size, input))
        return 0;
    const RecordList &list = input.list;

    // At most each record once, in the searches' shapes; a blank query has no
    // wider pass.
    const TreeQuery treeQuery = MakeTreeQuery(input.editText);
    if (treeQuery.isBlank())
        return 0;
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
    return 0;
}
