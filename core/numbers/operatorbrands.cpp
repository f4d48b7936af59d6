/*
 * Finds an operator's brand by its trimmed INN in a hash that is read once, on first use, from an
 * embedded table.
 */
#include "core/numbers/operatorbrands.h"

#include "core/text/keyvaluetable.h"

namespace {

// INN;name lines with a header, UTF-8.
constexpr const char BrandTable[] =
#include "operatorbrands.inc"
    ;

const QHash<QString, QString> &brands()
{
    static const QHash<QString, QString> table = ReadKeyValueTable(BrandTable);
    return table;
}

} // namespace

QString OperatorBrand(QStringView inn)
{
    return brands().value(inn.trimmed().toString());
}
