// Record list + query -> ExtractField against a reference and the four full
// views. The searches over the same inputs are fuzz_searches, their wider
// passes fuzz_widersearch: each of the three pays only for its own work on an
// input (together they ran under a thousand inputs a second). Input format:
// viewinput.h.
#include "core/directories/recordline.h"
#include "core/views/fullviews.h"
#include "viewinput.h"

#include <cstdint>

using namespace fuzz;

namespace {

// Reference field split: fields are the runs between '#' (the line split once
// at every separator), "--" for an empty or missing one; a blank line has none.
QStringView referenceField(bool blank, const QList<QStringView> &fields, int fieldNo)
{
    if (blank || fieldNo < 1 || fieldNo > fields.size() || fields.at(fieldNo - 1).isEmpty())
        return EmptyFieldText;
    return fields.at(fieldNo - 1);
}

// The field numbers around both ends of the line: the views ask for fields 1
// to 4, and each field costs a walk along the line, so a line of a hundred
// separators is checked at its first and its last fields, not at all of them.
// ExtractField is FieldView's text, so it is checked at one field; FieldViews,
// which the views use, at the four the views ask for.
void checkFields(const QString &line)
{
    const QList<QStringView> fields = QStringView(line).split(FieldSeparator);
    const bool blank = trimBlanks(line).isEmpty();
    const int count = int(fields.size());
    for (int fieldNo = -1; fieldNo <= count + 1; ++fieldNo) {
        if (fieldNo == 9 && count > 11)
            fieldNo = count - 2;
        FUZZ_CHECK(FieldView(line, fieldNo) == referenceField(blank, fields, fieldNo));
    }
    FUZZ_CHECK(ExtractField(line, 2) == referenceField(blank, fields, 2));
    constexpr int ViewFields = 4;
    QStringView views[ViewFields];
    FieldViews(line, views, ViewFields);
    for (int fieldNo = 1; fieldNo <= ViewFields; ++fieldNo)
        FUZZ_CHECK(views[fieldNo - 1] == referenceField(blank, fields, fieldNo));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ViewInput input;
    if (!readViewInput(data, size, input))
        return 0;
    const QString &editText = input.editText;
    const RecordList &list = input.list;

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
    return 0;
}
