/*
 * Parses the table into a hash, skipping its first line as a header; a later line with the same
 * key overwrites an earlier one.
 */
#include "core/text/keyvaluetable.h"

#include <QStringList>

QHash<QString, QString> ReadKeyValueTable(const char *utf8, qsizetype maxKeyLength)
{
    QHash<QString, QString> table;
    const QStringList lines = QString::fromUtf8(utf8).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype separator = lines[i].indexOf(u';');
        // The position of ';' is the key's untrimmed length, so blanks before the separator count
        // against maxKeyLength.
        if (separator > 0 && (maxKeyLength < 0 || separator <= maxKeyLength))
            table.insert(lines[i].first(separator).trimmed(), lines[i].mid(separator + 1).trimmed());
    }
    return table;
}
