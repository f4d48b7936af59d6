#include "core/numbers/shortnumbers.h"

#include "core/text/keyvaluetable.h"

namespace {

// Number;service lines with a header, UTF-8.
constexpr const char ShortNumberTable[] =
#include "shortnumbers.inc"
    ;

// The table's longest number: longer digits skip the table.
constexpr qsizetype MaxShortLength = 4;

const QHash<QString, QString> &services()
{
    static const QHash<QString, QString> table = ReadKeyValueTable(ShortNumberTable, MaxShortLength);
    return table;
}

} // namespace

bool IsShortNumber(QStringView digits)
{
    return digits.size() <= MaxShortLength && services().contains(digits.toString());
}

QString ShortNumberService(QStringView digits)
{
    if (digits.size() > MaxShortLength)
        return {};
    return services().value(digits.toString());
}
