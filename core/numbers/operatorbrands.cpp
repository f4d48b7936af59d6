#include "core/numbers/operatorbrands.h"

#include <QHash>
#include <QStringList>

namespace {

// INN;name lines with a header, UTF-8.
constexpr const char BrandTable[] =
#include "operatorbrands.inc"
    ;

const QHash<QString, QString> &brands()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        const QStringList lines = QString::fromUtf8(BrandTable).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype separator = lines[i].indexOf(u';');
            if (separator > 0)
                result.insert(lines[i].first(separator).trimmed(), lines[i].mid(separator + 1).trimmed());
        }
        return result;
    }();
    return table;
}

} // namespace

QString OperatorBrand(QStringView inn)
{
    return brands().value(inn.trimmed().toString());
}
