#include "core/numbers/shortnumbers.h"

#include <QHash>
#include <QStringList>

namespace {

// Number;service lines with a header, UTF-8.
constexpr const char ShortNumberTable[] =
#include "shortnumbers.inc"
    ;

// The table's longest number: longer digits skip the table.
constexpr qsizetype MaxShortLength = 4;

const QHash<QString, QString> &services()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        const QStringList lines = QString::fromUtf8(ShortNumberTable).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype separator = lines[i].indexOf(u';');
            if (separator > 0 && separator <= MaxShortLength)
                result.insert(lines[i].first(separator).trimmed(), lines[i].mid(separator + 1).trimmed());
        }
        return result;
    }();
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
