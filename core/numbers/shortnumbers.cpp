/*
 * Finds short service numbers in a table built into the program and read into a hash once, on
 * first use.
 */
#include "core/numbers/shortnumbers.h"

#include "core/text/keyvaluetable.h"

namespace {

// Number;service lines with a header, UTF-8.
constexpr const char ShortNumberTable[] =
#include "shortnumbers.inc"
    ;

const QHash<QString, QString> &services()
{
    static const QHash<QString, QString> table = ReadKeyValueTable(ShortNumberTable, MaxShortNumberLength);
    return table;
}

} // namespace

bool IsShortNumber(QStringView digits)
{
    // Longer digits return false before the hash is consulted.
    return digits.size() <= MaxShortNumberLength && services().contains(digits.toString());
}

QString ShortNumberService(QStringView digits)
{
    if (digits.size() > MaxShortNumberLength)
        return {};
    return services().value(digits.toString());
}
